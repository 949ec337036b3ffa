// The program's menu and dialog templates, and the module that bundles them with the embedded
// bitmaps and icons: what the program's instance handle points at.
#pragma once

#include "platform/dialogs.h"
#include "platform/platform.h"

namespace zephos {

extern const platform::MenuTemplate mainMenuTemplate;            // "IMENU_1"
extern const platform::DialogTemplate languageDialogTemplate;    // "LANGSELECT_DLG"
extern const platform::DialogTemplate parametersDialogTemplate;  // "INPUT_ATOM_DLG"
extern const platform::DialogTemplate zoomDialogTemplate;        // "MAGSELECTION_DLG"

// The module of the program: every embedded file, menu and dialog template.
const platform::Module& programModule();

}  // namespace zephos
