// The display language (English or Japanese desktop), detected at start from the code page
// and changed through the "MS Windows in Use" dialog; it picks the tool-bar hint font.
#pragma once

#include "platform/dialogs.h"
#include "platform/platform.h"

namespace zephos {

inline constexpr int englishRadioId = 147;
inline constexpr int japaneseRadioId = 148;
inline constexpr unsigned japaneseCodePage = 932;

// 1 for the Japanese code page, else 0.
int displayLanguageForCodePage(unsigned codePage);

void detectDisplayLanguage(platform::WindowHandle mainWindow);
void showLanguageDialog(platform::WindowHandle mainWindow);
bool languageDialogProc(platform::DialogHandle dialog, const platform::Message& message);

}  // namespace zephos
