// Every command, control and tool-bar id of the program, each number written once: the menu
// commands of "IMENU_1", the controls of every dialog template, the tool bar's buttons, and
// the resource names the templates are found by.
#pragma once

namespace zephos {

// The layer speaks plain ints (a command message's low word, a template's control id, a child
// window id), so each kind is a plain enumeration in a namespace of its own: the name reads
// command::saveAs and passes where an id is wanted, with no cast at the window system's edge.

// Menu commands of "IMENU_1"; the tool bar sends the same numbers.
namespace command {
enum Id : int {
    saveAs = 101,
    printerSetup = 102,
    printZoom = 103,
    print = 104,
    exit = 105,
    copy = 106,
    ionSource = 107,
    zoomingFactor = 108,
    specimen = 109,
    parameters = 110,
    solidCalculator = 111,
    imageCapture = 112,
    bitmapViewer = 113,
    about = 114,
    howToUse = 115,
    version = 116,
    displayLanguage = 146,
};
}  // namespace command

// Controls of the dialog templates. OK and Cancel are the layer's idOk and idCancel; labels,
// frames and icons that are never addressed carry none.
namespace control {
enum Id : int {
    none = -1,

    // "INPUT_ATOM_DLG", the Parameters dialog
    beamVoltage = 117,
    ionCount = 118,
    atomicNumber = 119,
    atomicWeight = 120,
    density = 121,
    tilt = 122,
    ionName = 149,
    specimenName = 150,

    // "MAGSELECTION_DLG", the zooming factor
    zoomingFactor = 124,

    // "PRINTZOOM_DLG", the print zoom
    printZoomScrollBar = 125,
    printZoomEdit = 126,
    printZoomOk = 127,
    printZoomCancel = 128,

    // "BULKDATA_DLG", the specimen selection
    specimenNameList = 129,
    specimenEditButton = 130,   // "Parameters", the default button
    specimenLoadButton = 131,   // "OK"

    // "BULKPARAM_DLG", the specimen editing; its "Change" and "NO Change" are idOk and idCancel
    modifyAddRadio = 132,
    deleteRadio = 133,
    editedSpecimenName = 134,
    editedAtomicNumber = 135,
    editedAtomicWeight = 136,
    editedDensity = 137,

    // "LANGSELECT_DLG", the display language
    englishRadio = 147,
    japaneseRadio = 148,
};
}  // namespace control

// "IONSELECTION_DLG": the button of the element with atomic number Z (1 to 92) is 150 + Z,
// in atomic-number order whatever its place in the table.
inline constexpr int firstAtomicNumber = 1;
inline constexpr int lastAtomicNumber = 92;
inline constexpr int elementButtonBase = 150;
constexpr int elementButtonId(int atomicNumber) { return elementButtonBase + atomicNumber; }
constexpr int atomicNumberOfButton(int buttonId) { return buttonId - elementButtonBase; }
constexpr bool isElementButton(int id) {
    return id >= elementButtonId(firstAtomicNumber) && id <= elementButtonId(lastAtomicNumber);
}

// Child windows of the main window: the tool bar, and its buttons from left to right.
inline constexpr int toolBarChildId = 0;
namespace toolButton {
enum Id : int {
    leftSpacer = 138,
    saveAs = 139,
    print = 140,
    copy = 141,
    ionSource = 142,
    specimen = 143,
    parameters = 144,
    rightSpacer = 145,
};
}  // namespace toolButton

// Resource names of the menu and the dialog templates.
namespace resourceName {
inline constexpr const char* mainMenu = "IMENU_1";
inline constexpr const char* parametersDialog = "INPUT_ATOM_DLG";
inline constexpr const char* ionSourceDialog = "IONSELECTION_DLG";
inline constexpr const char* specimenSelectionDialog = "BULKDATA_DLG";
inline constexpr const char* specimenEditingDialog = "BULKPARAM_DLG";
inline constexpr const char* zoomingFactorDialog = "MAGSELECTION_DLG";
inline constexpr const char* printZoomDialog = "PRINTZOOM_DLG";
inline constexpr const char* languageDialog = "LANGSELECT_DLG";
inline constexpr const char* programIcon = "ICON_1";
}  // namespace resourceName

}  // namespace zephos
