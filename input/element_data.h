// The weight, density and ion-name lookups the dialogs call on the three per-element text
// files (aw_data, aro_data, an_data), with their warnings for a missing file or record.
#pragma once

#include "engine/simulation_parameters.h"
#include "input/element_records.h"
#include "platform/types.h"

namespace zephos {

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
