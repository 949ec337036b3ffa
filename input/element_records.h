// The record scan of the element data files that ship beside the program: aw_data
// (atomic weights), aro_data (densities in g/cm3) and an_data (ion source names). Plain
// standard library, shared by the dialogs' lookups and the headless runner.
#pragma once

namespace zephos {

inline constexpr const char* atomicWeightFile = "aw_data";
inline constexpr const char* densityFile = "aro_data";
inline constexpr const char* ionNameFile = "an_data";

// Scan widths: the label before "=" and the value before ";" must each end within this
// many characters (the "=" or ";" itself being the last one read).
inline constexpr int numberScanWidth = 20;  // aw_data, aro_data
inline constexpr int nameScanWidth = 60;    // an_data
// The semicolon that opens the wanted record must lie within the first 3000 characters.
inline constexpr int recordSearchLimit = 3000;

enum class RecordLookup {
    Found,       // value holds the record's text, cut to valueSize - 1 characters
    NotFound,    // fewer records, the opening semicolon beyond the search limit, the
                 // label or value not closed within the scan width, or a semicolon in the
                 // label (the record's "=" lost); value is all zeros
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

}  // namespace zephos
