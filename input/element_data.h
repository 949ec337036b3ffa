// The three per-element text files that ship beside the program: aw_data (atomic
// weights), aro_data (densities in g/cm3) and an_data (ion source names). A record scan by
// atomic number, and the weight, density and ion-name lookups the dialogs call.
#pragma once

#include "engine/simulation_parameters.h"
#include "platform/platform.h"

namespace zephos {

// Scan widths: the label before "=" and the value before ";" must each end within this
// many characters (the "=" or ";" itself being the last one read).
inline constexpr int numberScanWidth = 20;  // aw_data, aro_data
inline constexpr int nameScanWidth = 60;    // an_data
// The semicolon that opens the wanted record must lie within the first 3000 characters.
inline constexpr int recordSearchLimit = 3000;

enum class RecordLookup {
    Found,       // value holds the record's text, cut to valueSize - 1 characters
    NotFound,    // fewer records, the opening semicolon beyond the search limit, or the
                 // label or value not closed within the scan width; value is all zeros
    CannotOpen,  // the file cannot be opened for reading or is not a regular file; value
                 // is all zeros
};

// Finds record recordNumber (1 for the first record after the heading) of the file at
// path. The file is read as text: carriage returns are skipped and a byte 26 ends it. The
// k-th semicolon opens record k; the record is a label, "=", the value and ";". The value
// buffer is zero-filled first and never written beyond valueSize characters; the last one
// always stays zero. A record number below 1 names no record.
RecordLookup readElementRecord(const char* path, int recordNumber, int scanWidth, char* value,
                               int valueSize);

// The lookups take the window that owns any message box and the atomic number, truncated
// toward zero before the scan (14.7 looks up record 14). Each opens its file in the
// working directory, scans it and closes it again; nothing is cached. Only a regular file
// is read: a folder, a FIFO or a device in its place counts as missing.
//
// A file that cannot be opened shows a "WARNING" box with the file's name and the failure
// outcome: the weight is the numeric reading of twText, the density that of rhoText, and
// ionName stays as it was. A record that cannot be read (too few records, damaged) shows a
// "WARNING" box naming the file and the atomic number and takes the same outcome; the
// caller learns which case it was through outcome (when not null) and must not let the
// fall-back stand for the element asked for.
double lookupAtomicWeight(platform::WindowHandle owner, double atomicNumber,
                          const SimulationParameters& params, RecordLookup* outcome = nullptr);
double lookupDensity(platform::WindowHandle owner, double atomicNumber,
                     const SimulationParameters& params, RecordLookup* outcome = nullptr);
void lookupIonName(platform::WindowHandle owner, double atomicNumber,
                   SimulationParameters& params, RecordLookup* outcome = nullptr);

// Shows a warning about an element file (missing, or a record unreadable), owned by owner.
void warnMissingElementFile(platform::WindowHandle owner, const char* message);

// The warning of a record that cannot be read (or whose value is no value of its kind):
// "The record of element N\n in the file, FILE,\n cannot be read."
void warnUnreadableElementRecord(platform::WindowHandle owner, const char* upperFileName,
                                 int recordNumber);

}  // namespace zephos
