// The three lookups on the element data files: atomic weight (aw_data), density
// (aro_data) and ion name (an_data), with the failure outcomes of the dialogs.
#include "input/element_data.h"

#include "engine/text_reading.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zephos {
namespace {

// Atomic number to record number, truncated toward zero; numbers beyond int name no record.
int recordNumberOf(double atomicNumber) {
    if (!(atomicNumber >= 1.0 && atomicNumber < static_cast<double>(INT_MAX))) return 0;
    return static_cast<int>(atomicNumber);
}

// The number buffer of the numeric files: 9 characters and a terminator.
constexpr int numberValueSize = 10;

double lookupNumber(platform::WindowHandle owner, double atomicNumber, const char* path,
                    const char* upperName, const char* missingMessage, const char* fallbackText,
                    RecordLookup* outcome) {
    char value[numberValueSize];
    const int record = recordNumberOf(atomicNumber);
    const RecordLookup result =
        readElementRecord(path, record, numberScanWidth, value, numberValueSize);
    if (outcome != nullptr) *outcome = result;
    switch (result) {
    case RecordLookup::Found:
        return readNumber(value);
    case RecordLookup::CannotOpen:
        warnMissingElementFile(owner, missingMessage);
        return readNumber(fallbackText);
    case RecordLookup::NotFound:
        if (record >= 1) warnUnreadableElementRecord(owner, upperName, record);
        break;
    }
    return readNumber(fallbackText);
}

}  // namespace

void warnUnreadableElementRecord(platform::WindowHandle owner, const char* upperFileName,
                                 int recordNumber) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "The record of element %d\n in the file, %s,\n cannot be read.", recordNumber,
                  upperFileName);
    warnMissingElementFile(owner, message);
}

double lookupAtomicWeight(platform::WindowHandle owner, double atomicNumber,
                          const SimulationParameters& params, RecordLookup* outcome) {
    return lookupNumber(owner, atomicNumber, atomicWeightFile, "AW_DATA",
                        "Put the file, AW_DATA,\n in the same directory\n in which ZEPHOS "
                        "program is installed.",
                        params.twText, outcome);
}

double lookupDensity(platform::WindowHandle owner, double atomicNumber,
                     const SimulationParameters& params, RecordLookup* outcome) {
    return lookupNumber(owner, atomicNumber, densityFile, "ARO_DATA",
                        "Put the file, ARO_DATA,\n in the same directory\n in which ZEPHOS "
                        "program is installed.",
                        params.rhoText, outcome);
}

void lookupIonName(platform::WindowHandle owner, double atomicNumber,
                   SimulationParameters& params, RecordLookup* outcome) {
    char name[nameTextSize];
    const int record = recordNumberOf(atomicNumber);
    const RecordLookup result = readElementRecord(ionNameFile, record, nameScanWidth, name,
                                                  nameTextSize);
    if (outcome != nullptr) *outcome = result;
    switch (result) {
    case RecordLookup::Found:
        std::memcpy(params.ionName, name, sizeof params.ionName);
        return;
    case RecordLookup::CannotOpen:
        warnMissingElementFile(owner, "Put the file, AN_DATA,\n in the same directory\n in "
                                      "which ZEPHOS program is installed.");
        return;
    case RecordLookup::NotFound:
        if (record >= 1) warnUnreadableElementRecord(owner, "AN_DATA", record);
        return;
    }
}

}  // namespace zephos
