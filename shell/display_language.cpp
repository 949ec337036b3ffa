// Detecting the display language from the code page, and the dialog that changes it: a
// click on a radio button takes effect at once, OK confirms, the close box keeps the click.
#include "shell/display_language.h"

#include "input/dialog_failure.h"
#include "shell/program_state.h"

namespace zephos {

int displayLanguageForCodePage(unsigned codePage) { return codePage == japaneseCodePage ? 1 : 0; }

void detectDisplayLanguage(platform::WindowHandle) {
    programState().displayLanguage = displayLanguageForCodePage(platform::getAnsiCodePage());
}

bool languageDialogProc(platform::DialogHandle dialog, const platform::Message& message) {
    int& language = programState().displayLanguage;
    switch (message.id) {
    case platform::msgInitDialog:
        platform::checkRadioButton(dialog, englishRadioId, japaneseRadioId,
                                   language == 1 ? japaneseRadioId : englishRadioId);
        return true;
    case platform::msgCommand:
        switch (platform::loWord(message.wParam)) {
        case englishRadioId:
            language = 0;
            platform::checkRadioButton(dialog, englishRadioId, japaneseRadioId, englishRadioId);
            break;
        case japaneseRadioId:
            language = 1;
            platform::checkRadioButton(dialog, englishRadioId, japaneseRadioId, japaneseRadioId);
            break;
        case platform::idOk:
            if (platform::isDlgButtonChecked(dialog, englishRadioId)) {
                language = 0;
            }
            if (platform::isDlgButtonChecked(dialog, japaneseRadioId)) {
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
    const std::intptr_t result = platform::dialogBox(programState().instance, "LANGSELECT_DLG",
                                                     mainWindow, languageDialogProc, 0);
    if (result == -1) {
        showDialogFailure();
    }
}

}  // namespace zephos
