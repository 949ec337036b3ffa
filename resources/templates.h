// The program's menu and dialog templates, and the module that bundles them with the embedded
// bitmaps and icons: what the program's instance handle points at.
#pragma once

#include "platform/dialogs.h"
#include "platform/windows.h"

namespace zephos {

extern const platform::MenuTemplate mainMenuTemplate;            // "IMENU_1"
extern const platform::DialogTemplate languageDialogTemplate;    // "LANGSELECT_DLG"
extern const platform::DialogTemplate parametersDialogTemplate;  // "INPUT_ATOM_DLG"
extern const platform::DialogTemplate zoomDialogTemplate;        // "MAGSELECTION_DLG"
extern const platform::DialogTemplate specimenSelectionTemplate;  // "BULKDATA_DLG"
extern const platform::DialogTemplate specimenEditingTemplate;    // "BULKPARAM_DLG"
extern const platform::DialogTemplate ionSourceDialogTemplate;   // "IONSELECTION_DLG"
extern const platform::DialogTemplate printZoomDialogTemplate;   // "PRINTZOOM_DLG"

// The periodic table of the ion source dialog: the chemical symbol of the element with atomic
// number 1 to 92, and its cell, column 1 to 18 and grid row 1 to 9 (rows 8 and 9 hold the
// lanthanides and the actinides).
struct PeriodicCell {
    int column = 0;
    int row = 0;
};
const char* elementSymbol(int atomicNumber);
PeriodicCell elementCell(int atomicNumber);

// The module of the program: every embedded file, menu and dialog template.
const platform::Module& programModule();

}  // namespace zephos
