// The build switch: the two window programs, zephos32 and zephos16, are one source and differ
// only in the data below. Each program hands its variant to the entry (main.cpp, chosen per
// target in CMake); the shell reads it from the program state and passes the engine, the
// dialogs and the picture the parts they need.
#pragma once

#include "engine/build_arithmetic.h"
#include "files/file_replacement.h"
#include "platform/system_services.h"

#include <cstdint>

namespace zephos {

// How the display language is found at start: from the code page of the locale, or from the
// "codepage" entry of "system.ini" in the system's folder, by default 932 when the Japanese
// hint font can be made and 437 when not.
enum class LanguageDetection { ansiCodePage, systemIniCodePage };

struct SiblingToolName {
    const char* fileName;         // the bare name handed to the program start
    const char* failureMessage;   // in an "Error" box with the stop icon
};

// The help texts of each build, defined with the help boxes.
extern const char howToUseText32[];
extern const char howToUseText16[];
extern const char versionText32[];
extern const char versionText16[];

struct BuildVariant {
    const char* moduleName;
    BuildArithmetic arithmetic;   // int width of the ion count and the seed; constant forms

    // The sizes the platform records declare, as each platform laid them out.
    std::uint32_t printDialogRecordSize;   // PRINTDLG
    std::uint32_t saveFileRecordSize;      // OPENFILENAME
    std::uint32_t documentInfoSize;        // DOCINFO

    LanguageDetection languageDetection;
    const char* englishHintFace;   // character set 255, height 12, weight 400
    int englishHintY;
    int japaneseHintY;             // both at x = 224

    platform::ProgramSearch toolSearch;
    SiblingToolName solidCalculator;
    SiblingToolName imageCapture;
    SiblingToolName bitmapViewer;

    const char* howToUse;
    const char* version;

    // Whether switching the screen saver off at start and on at exit tells the other
    // programs' windows of the changed setting.
    bool notifyScreenSaverChange;
    // How a rewrite of data.blk lets the old file go: zephos32's rename replaces it in one
    // step (the removal and the rename of the old program in one safe call); zephos16 deletes
    // it by name first, through the system's own unlink, its contents kept under a second
    // name until the new file has the name.
    files::OldFileRemoval dataBlkRemoval;

    // Module settings of the 16-bit build (0: none declared). They only say what that
    // platform's loader reserved; nothing here imitates them. The same goes for the rest of
    // that platform's machinery the 16-bit build went through with the same effect: dialog
    // procedures wrapped in proc instances, floating point through the coprocessor or its
    // emulation library, and separate small routines for the absolute value of the client
    // size, the bitmap and clipboard objects and the text-to-integer conversion.
    int moduleStackBytes;
    int moduleHeapBytes;
};

inline constexpr BuildVariant zephos32Variant{
    "zephos32",
    {IntegerWidth::bits32, ConstantForm::products},
    66,
    76,
    20,
    LanguageDetection::ansiCodePage,
    "Helv",
    4,
    4,
    platform::ProgramSearch::CurrentDirectoryOnly,
    {"solcalc32.exe", "Cannot execute SOLCALC32.EXE."},
    {"imgcap32.exe", "Cannot execute IMGCAP32.EXE."},
    {"picview32.exe", "Cannot execute PICVIEW32.EXE."},
    howToUseText32,
    versionText32,
    true,
    files::OldFileRemoval::renameOver,
    0,
    0,
};

inline constexpr BuildVariant zephos16Variant{
    "zephos16",
    {IntegerWidth::bits16, ConstantForm::quotients},
    52,
    72,
    10,
    LanguageDetection::systemIniCodePage,
    "System",
    4,
    5,
    platform::ProgramSearch::Wide,
    {"solcalc16.exe", "Cannot execute SOLCALC16.EXE."},
    {"imgcap16.exe", "Cannot execute IMGCAP16.EXE."},
    {"picview16.exe", "Cannot execute PICVIEW16.EXE."},
    howToUseText16,
    versionText16,
    false,
    files::OldFileRemoval::deleteThenRename,
    8192,
    4096,
};

}  // namespace zephos
