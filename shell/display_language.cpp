// Detecting the display language from the code page, and the dialog that changes it: a
// click on a radio button takes effect at once, OK confirms, the close box keeps the click.
#include "shell/display_language.h"

#include "input/dialog_failure.h"
#include "resources/resource_ids.h"
#include "shell/program_state.h"

namespace zephos {

int displayLanguageForCodePage(unsigned codePage) { return codePage == japaneseCodePage ? 1 : 0; }

void detectDisplayLanguage(platform::WindowHandle) {
    programState().displayLanguage = displayLanguageForCodePage(platform::getAnsiCodePage());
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
