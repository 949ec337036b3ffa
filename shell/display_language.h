// The display language (English or Japanese desktop), detected at start from the code page
// and changed through the "MS Windows in Use" dialog; it picks the tool-bar hint font.
#pragma once

#include "platform/dialogs.h"
#include "platform/windows.h"
#include "resources/resource_ids.h"

namespace zephos {

// The dialog's two radio buttons by the names its tests use.
inline constexpr int englishRadioId = control::englishRadio;
inline constexpr int japaneseRadioId = control::japaneseRadio;
inline constexpr unsigned japaneseCodePage = 932;

// The Japanese hint font's face, "ＭＳゴシック" in Shift-JIS, and its character set.
inline constexpr char gothicFaceShiftJis[] = "\x82\x6C\x82\x72\x83\x53\x83\x56\x83\x62\x83\x4E";
inline constexpr int shiftJisCharSet = 128;

// 1 for the Japanese code page, else 0.
int displayLanguageForCodePage(unsigned codePage);

void detectDisplayLanguage(platform::WindowHandle mainWindow);
void showLanguageDialog(platform::WindowHandle mainWindow);
bool languageDialogProc(platform::DialogHandle dialog, const platform::Message& message);

}  // namespace zephos
