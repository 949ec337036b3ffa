// Detecting the display language from the code page (the locale's, or system.ini's in the
// 16-bit build), and the dialog that changes it: a click on a radio button takes effect at
// once, OK confirms, the close box keeps the click.
#include "shell/display_language.h"
#include "platform/drawing.h"
#include "platform/files.h"

#include "engine/text_buffer.h"
#include "engine/text_reading.h"
#include "input/dialog_failure.h"
#include "resources/resource_ids.h"
#include "shell/program_state.h"

namespace zephos {

int displayLanguageForCodePage(unsigned codePage) { return codePage == japaneseCodePage ? 1 : 0; }

namespace {

// The 16-bit build's detection: the "codepage" entry of section "boot.description" of the
// system's "system.ini", by default 932 when the Japanese hint font can be made and 437 when
// not. The font is only made to learn that; it is released at once.
unsigned codePageFromSystemIni(IntegerWidth width) {
    platform::FontSpec gothic;
    gothic.height = 12;
    gothic.weight = 400;
    gothic.charSet = shiftJisCharSet;
    gothic.faceName = gothicFaceShiftJis;
    platform::FontHandle font = platform::createFont(gothic);
    const char* defaultCodePage = font != nullptr ? "932" : "437";
    if (font != nullptr) {
        platform::deleteObject(font);
    }

    // The folder in a buffer of 128 characters; one that does not fit leaves no file to read,
    // and the entry counts as missing.
    char path[128 + sizeof "/system.ini"] = "";
    const int length = platform::getWindowsDirectory(path, 128);
    const bool haveFolder = length > 0 && length < 128;
    appendText(path, "/system.ini");
    char codePage[10] = "";
    platform::readIniString("boot.description", "codepage", defaultCodePage, codePage,
                            sizeof codePage, haveFolder ? path : nullptr);
    const int value = readInteger(codePage, width);
    return value < 0 ? 0u : static_cast<unsigned>(value);
}

}  // namespace

void detectDisplayLanguage(platform::WindowHandle) {
    ProgramState& program = programState();
    const unsigned codePage =
        program.variant->languageDetection == LanguageDetection::systemIniCodePage
            ? codePageFromSystemIni(program.variant->arithmetic.integerWidth)
            : platform::getAnsiCodePage();
    program.displayLanguage = displayLanguageForCodePage(codePage);
}

namespace {

// Checks one of the two radio buttons and clears the other.
void checkLanguageRadio(platform::DialogHandle dialog, int radio) {
    platform::checkRadioButton(dialog, control::englishRadio, control::japaneseRadio, radio);
}

}  // namespace

bool languageDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    int& language = programState().displayLanguage;
    switch (message.id) {
    case platform::msgInitDialog:
        checkLanguageRadio(dialog, language == 1 ? control::japaneseRadio : control::englishRadio);
        return true;
    case platform::msgCommand:
        switch (platform::loWord(message.wParam)) {
        case control::englishRadio:
            language = 0;
            checkLanguageRadio(dialog, control::englishRadio);
            break;
        case control::japaneseRadio:
            language = 1;
            checkLanguageRadio(dialog, control::japaneseRadio);
            break;
        case platform::idOk:
            if (platform::isDlgButtonChecked(dialog, control::englishRadio)) {
                language = 0;
            }
            if (platform::isDlgButtonChecked(dialog, control::japaneseRadio)) {
                language = 1;
            }
            platform::endDialog(dialog, 1);
            break;
        default:
            break;
        }
        return true;
    case platform::msgClose:
        platform::endDialog(dialog, 0);
        return true;
    default:
        return false;
    }
}

void showLanguageDialog(platform::WindowHandle mainWindow) {
    const std::intptr_t result = platform::dialogBox(
        programState().instance, resourceName::languageDialog, mainWindow, languageDialogProc, 0);
    if (result == -1) {
        showDialogFailure();
    }
}

}  // namespace zephos
