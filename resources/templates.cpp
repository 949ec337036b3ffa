// The menu bar "IMENU_1" and the dialog templates of the main window's commands, as plain
// data, and the program module that the instance handle points at.
#include "resources/templates.h"

#include "resources/element_symbols.h"
#include "resources/embedded_files.h"
#include "resources/resource_ids.h"

#include <vector>

namespace zephos {

using platform::ControlKind;
using platform::MenuItemKind;
using platform::MenuItemTemplate;
namespace Style = platform::Style;

namespace {

// Positional order here must follow MenuItemTemplate: kind, text, id, child items, flags. A leaf
// has no children and no flags, and its id is the number from namespace command that the tool bar
// also sends.
MenuItemTemplate item(const char* text, int id) {
    return MenuItemTemplate{MenuItemKind::Item, text, id, {}, 0};
}

// Text is null and the id is 0, which lies outside the command ids (101 and up), so a separator
// cannot be mistaken for a command.
MenuItemTemplate separator() {
    return MenuItemTemplate{MenuItemKind::Separator, nullptr, 0, {}, 0};
}

// Takes the children by value and moves them into the entry, so popups nest: an inner popup is
// built first and becomes one element of the outer list. Like a separator it carries id 0, since
// only leaves name a command. The flags are 0 unless a caller passes them.
MenuItemTemplate popup(const char* text, std::vector<MenuItemTemplate> items, unsigned flags = 0) {
    return MenuItemTemplate{MenuItemKind::Popup, text, 0, std::move(items), flags};
}

}  // namespace

// Built during static initialization, innermost lists first; the order of the entries is the order
// in the menu. The letter after each & is the keyboard mnemonic and is distinct among the entries
// of one popup (A, U, Z, P, E under File), which a new entry should respect. The item labelled MS
// Windows sends command::displayLanguage. Help is the one popup with a flag, platform::mfHelp.
const platform::MenuTemplate mainMenuTemplate{
    resourceName::mainMenu,
    {
        popup("&File",
              {item("Save &As...", command::saveAs), separator(),
               item("Printer Set&up...", command::printerSetup),
               item("Print &Zoom...", command::printZoom), item("&Print...", command::print),
               separator(), item("&Exit", command::exit)}),
        popup("&Edit", {item("&Copy", command::copy)}),
        popup("&Monte Carlo",
              {item("Zooming &Factor...", command::zoomingFactor), separator(),
               popup("&Choice", {item("&Ion Source...", command::ionSource),
                                 item("&Specimen...", command::specimen)}),
               separator(), item("&Parameters...", command::parameters)}),
        popup("&Tools",
              {popup("&Calculator", {item("&Solid...", command::solidCalculator)}),
               item("&Image Capture...", command::imageCapture),
               item("&Bitmap Viewer...", command::bitmapViewer), separator(),
               item("MS &Windows...", command::displayLanguage)}),
        popup("&Help",
              {item("&About...", command::about), item("How to &Use...", command::howToUse),
               item("&Version...", command::version)},
              platform::mfHelp),
    }};

// English carries Group and TabStop while Japanese carries neither: by the Windows dialog
// convention the two then form one group, entered by a single Tab stop and moved through with the
// arrow keys. Moving Japanese away from its place right after English would break that pairing.
// The template offers OK but no Cancel button.
const platform::DialogTemplate languageDialogTemplate{
    resourceName::languageDialog,
    "MS Windows in Use",
    {139, 65},
    {"Helv", 8},
    {
        {ControlKind::GroupBox, control::none, "English? Japanese?", {12, 5, 115, 30},
         Style::TabStop},
        {ControlKind::RadioButton, control::englishRadio, "English", {16, 18, 40, 15},
         Style::Group | Style::TabStop},
        {ControlKind::RadioButton, control::japaneseRadio, "Japanese", {61, 18, 50, 15}, 0},
        {ControlKind::DefPushButton, platform::idOk, "OK", {77, 40, 50, 20}, Style::TabStop},
    },
    {10, 10}};

// Labels on the left, fields on the right, in tab order: ion name, voltage, ions, specimen
// name, atomic number, weight, density, tilt, then OK.
constexpr unsigned fieldStyle = Style::TabStop | Style::AutoHScroll;

// Rows inside a frame lie 16 units apart, and each field starts 2 units above its label (label y
// 34, field y 32), so a new row means shifting what follows and growing the frame and the dialog
// height. The limits written in the labels, such as 1<=Tz<=92, are plain text: the edit controls
// carry no range, so the wording has to be kept in step with the checks by hand.
const platform::DialogTemplate parametersDialogTemplate{
    resourceName::parametersDialog,
    "Parameters",
    {220, 225},
    {"Helv", 8},
    {
        {ControlKind::Static, control::none, "Screensaver is turned off during operation.",
         {6, 6, 208, 10}, Style::Centered},
        {ControlKind::GroupBox, control::none, "Ion Beam Condition", {6, 20, 208, 64}, 0},
        {ControlKind::Static, control::none, "Ion Source Name :", {12, 34, 126, 10}, 0},
        {ControlKind::Edit, control::ionName, "", {140, 32, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Beam Voltage (kV) (1<=Eo<=100)",
         {12, 50, 126, 10}, 0},
        {ControlKind::Edit, control::beamVoltage, "", {140, 48, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Number of Ions (N=1,2,...,10000)",
         {12, 66, 126, 10}, 0},
        {ControlKind::Edit, control::ionCount, "", {140, 64, 68, 12}, fieldStyle},
        {ControlKind::GroupBox, control::none, "Specimen Condition", {6, 90, 208, 96}, 0},
        {ControlKind::Static, control::none, "Specimen Name :", {12, 104, 126, 10}, 0},
        {ControlKind::Edit, control::specimenName, "", {140, 102, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Atomic Number (1<=Tz<=92)", {12, 120, 126, 10}, 0},
        {ControlKind::Edit, control::atomicNumber, "", {140, 118, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Atomic Weight (1<=Tw<=260)", {12, 136, 126, 10},
         0},
        {ControlKind::Edit, control::atomicWeight, "", {140, 134, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Density (g/cc) (0<Rho<23)", {12, 152, 126, 10}, 0},
        {ControlKind::Edit, control::density, "", {140, 150, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Tilt (deg) (0<=Tilt<90)", {12, 168, 126, 10}, 0},
        {ControlKind::Edit, control::tilt, "", {140, 166, 68, 12}, fieldStyle},
        {ControlKind::Icon, control::none, resourceName::programIcon, {24, 194, 20, 20}, 0},
        {ControlKind::DefPushButton, platform::idOk, "OK", {140, 198, 68, 18}, Style::TabStop},
    }};

// The zooming factor: the label with its field, Cancel on the left and OK on the right.
const platform::DialogTemplate zoomDialogTemplate{
    resourceName::zoomingFactorDialog,
    "Trajectory Size in a Specimen",
    {205, 58},
    {"Helv", 8},
    {
        {ControlKind::Static, control::none, "Zooming Factor (%) (50<=F<=200)", {8, 10, 130, 10},
         0},
        {ControlKind::Edit, control::zoomingFactor, "", {140, 8, 50, 12}, fieldStyle},
        {ControlKind::PushButton, platform::idCancel, "Cancel", {20, 34, 60, 16}, Style::TabStop},
        {ControlKind::DefPushButton, platform::idOk, "OK", {125, 34, 60, 16}, Style::TabStop},
    }};

// ---------------------------------------------------------------------------------------------
// The ion source selection: a periodic table of hydrogen to uranium, one push button per
// element on a grid of cells 15 units wide and 12 high, with the group headings above it.

namespace {

// The two constants are written separately in two headers. The code below loops to
// lastAtomicNumber and indexes elementSymbols, which has elementCount entries; raising only the
// former to 93 would read past the array, so a mismatch stops the build.
static_assert(elementCount == lastAtomicNumber, "a button for every element the lookups know");

// Indexed by column - 1. The three columns 8 to 10 share the heading "8", hence the repetition.
// All eighteen entries must be written out: a shorter list would still compile and leave null
// pointers at the end.
constexpr const char* groupHeadings[18] = {"1A", "2A", "3A", "4A", "5A", "6A", "7A", "8",  "8",
                                           "8",  "1B", "2B", "3B", "4B", "5B", "6B", "7B", "0"};

// The cell size and the dialog size of ionSourceDialogTemplate belong together. Across, 10 + 18 *
// 15 = 280 leaves a margin of 10 in 290; down, nine rows end at 22 + 9 * 12 = 130, again 10 short
// of 140.
constexpr int cellWidth = 15;
constexpr int cellHeight = 12;
constexpr int lanthanideMarkerColumn = 3;   // "L" in period 6 and before the lanthanide row
// Rows 1 to 7 are the periods; this row and the next follow directly below period 7 without a gap.
constexpr int lanthanideRow = 8;
constexpr int actinideRow = 9;

// Columns and rows count from 1, so cell (1, 1) has its corner at (10, 22) and cell (18, 9) at
// (265, 118). The arguments are not range-checked; a column of 0 would land left of the margin.
platform::DialogRect cellRect(int column, int row) {
    return {10 + cellWidth * (column - 1), 22 + cellHeight * (row - 1), cellWidth, cellHeight};
}

// Returns 114 controls: 18 headings, 4 markers and 92 buttons. The static texts use control::none
// because no code needs to address them; the buttons get ids 151 to 242, which isElementButton and
// atomicNumberOfButton turn back into an element.
std::vector<platform::DialogControl> periodicTableControls() {
    std::vector<platform::DialogControl> controls;
    for (int column = 1; column <= 18; ++column) {
        // Only x and width are wanted from the cell. Its y of 22 is where the hydrogen button
        // sits, so the heading is moved up to 10 and cut to a height of 10, ending at 20, just
        // above the first row.
        platform::DialogRect heading = cellRect(column, 1);
        heading.y = 10;
        heading.height = 10;
        controls.push_back({ControlKind::Static, control::none, groupHeadings[column - 1], heading,
                            Style::Centered});
    }
    // Column 3 of period 6 is free for the marker because elementCell puts barium (56) in column 2
    // and hafnium (72) in column 4. The second "L" stands left of lanthanum, which starts in
    // column 4.
    for (int row : {6, lanthanideRow}) {
        controls.push_back({ControlKind::Static, control::none, "L",
                            cellRect(lanthanideMarkerColumn, row), Style::Centered});
    }
    // The same pairing for the actinides: radium (88) ends period 7 in column 2, and actinium (89)
    // starts in column 4 of the actinide row.
    for (int row : {7, actinideRow}) {
        controls.push_back({ControlKind::Static, control::none, "A",
                            cellRect(lanthanideMarkerColumn, row), Style::Centered});
    }
    // In atomic-number order, which is also the tab order: hydrogen, the default button,
    // comes first and so takes the focus when the dialog opens.
    for (int z = firstAtomicNumber; z <= lastAtomicNumber; ++z) {
        // Position and order are independent: the loop fixes the tab order by z, while the cell
        // alone decides where the button appears. Lutetium (71) sits in row 8, yet is followed in
        // tab order by hafnium (72) in row 6.
        const PeriodicCell cell = elementCell(z);
        // data() serves as a C string here because each string_view in the table covers a whole
        // literal, so the terminating zero follows directly. A view cut from a longer string would
        // show the rest of that string on the button.
        controls.push_back({z == firstAtomicNumber ? ControlKind::DefPushButton
                                                   : ControlKind::PushButton,
                            elementButtonId(z), elementSymbols[z - 1].data(),
                            cellRect(cell.column, cell.row), Style::TabStop});
    }
    return controls;
}

}  // namespace

// The inverse of atomicNumberOfSymbol: 31 gives elementSymbols[30], "Ga". Numbers outside 1 to 92
// give null, so the 0 which that function returns for an unknown symbol becomes null here; callers
// must test before using the text. The pointer refers to a string literal, stays valid for the
// whole run and must not be freed.
const char* elementSymbol(int atomicNumber) {
    if (atomicNumber < firstAtomicNumber || atomicNumber > lastAtomicNumber) {
        return nullptr;
    }
    return elementSymbols[atomicNumber - 1].data();
}

// Expects z from 1 to 92. Each test checks just the upper end of its range and relies on the lines
// before it having taken the smaller numbers, so the order of the tests matters. The subtracted
// number shifts the first element of a stretch to its column.
PeriodicCell elementCell(int z) {
    if (z == 1) return {1, 1};
    // Helium goes to the last column, above the noble gases, leaving columns 2 to 17 of the first
    // row empty.
    if (z == 2) return {18, 1};
    if (z <= 4) return {z - 2, 2};        // Li, Be
    if (z <= 10) return {z + 8, 2};       // B to Ne in columns 13 to 18
    if (z <= 12) return {z - 10, 3};      // Na, Mg
    if (z <= 18) return {z, 3};           // Al to Ar
    // Periods 4 and 5 fill all 18 columns, so one shift serves the whole row: potassium 19 - 18 =
    // 1, gallium 31 - 18 = 13 under "3B", krypton 36 - 18 = 18.
    if (z <= 36) return {z - 18, 4};
    if (z <= 54) return {z - 36, 5};
    if (z <= 56) return {z - 54, 6};      // Cs, Ba
    // Must come before the test for 86, which would otherwise claim these numbers too and give
    // lanthanum column 57 - 68 = -11. Here it gets 57 - 53 = 4.
    if (z <= 71) return {z - 53, lanthanideRow};   // La to Lu in columns 4 to 18
    // Period 6 resumes after the lanthanides: 72 - 68 = 4 up to 86 - 68 = 18, skipping column 3
    // where the "L" marker stands.
    if (z <= 86) return {z - 68, 6};      // Hf to Rn
    if (z <= 88) return {z - 86, 7};      // Fr, Ra
    return {z - 85, actinideRow};         // Ac to U in columns 4 to 7
}

// The controls are computed once, during static initialization. That depends on no other file's
// initialization order, since the symbols, headings and cell sizes are all compile-time constants.
const platform::DialogTemplate ionSourceDialogTemplate{
    resourceName::ionSourceDialog,
    "Ion Source Selection",
    {290, 140},
    {"Helv", 8},
    periodicTableControls()};

// ---- Specimen selection and editing --------------------------------------------------

// The name field with its sorted list (350 units when dropped down) and the two buttons;
// "Parameters" is the default, so Enter in the field starts an editing.
const platform::DialogTemplate specimenSelectionTemplate{
    resourceName::specimenSelectionDialog,
    "Material Selection",
    {210, 60},
    {"Helv", 8},
    {
        {ControlKind::Static, control::none, "Specimen Name", {10, 8, 110, 10}, 0},
        {ControlKind::ComboBox, control::specimenNameList, "", {10, 22, 110, 350},
         Style::TabStop | Style::Sort | Style::AutoHScroll},
        {ControlKind::DefPushButton, control::specimenEditButton, "Parameters", {135, 8, 65, 16},
         Style::TabStop},
        {ControlKind::PushButton, control::specimenLoadButton, "OK", {135, 32, 65, 16},
         Style::TabStop},
    }};

// Labels on the left and fields on the right, the "Change?" choice below them, a two-headed
// arrow from the choice to "Change", the icon in the top right corner.
const platform::DialogTemplate specimenEditingTemplate{
    resourceName::specimenEditingDialog,
    "Specimen and its Parameters",
    {230, 135},
    {"Helv", 8},
    {
        {ControlKind::Static, control::none, "Specimen Name", {8, 10, 124, 10}, 0},
        {ControlKind::Edit, control::editedSpecimenName, "", {134, 8, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Atomic Number (1<=Tz<=92)", {8, 28, 124, 10}, 0},
        {ControlKind::Edit, control::editedAtomicNumber, "", {134, 26, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Atomic Weight (1<=Tw<=260)", {8, 44, 124, 10}, 0},
        {ControlKind::Edit, control::editedAtomicWeight, "", {134, 42, 68, 12}, fieldStyle},
        {ControlKind::Static, control::none, "Target Density (g/cc) (0<Rho<23)", {8, 60, 124, 10},
         0},
        {ControlKind::Edit, control::editedDensity, "", {134, 58, 68, 12}, fieldStyle},
        {ControlKind::GroupBox, control::none, "Change?", {8, 78, 100, 50}, 0},
        {ControlKind::RadioButton, control::modifyAddRadio, "Modify/Add", {16, 92, 84, 12},
         Style::Group | Style::TabStop},
        {ControlKind::RadioButton, control::deleteRadio, "Delete", {16, 108, 84, 12}, 0},
        {ControlKind::Static, control::none, "<", {112, 96, 6, 10}, 0},
        {ControlKind::GroupBox, control::none, "", {117, 100, 26, 2}, 0},
        {ControlKind::Static, control::none, ">", {143, 96, 6, 10}, 0},
        {ControlKind::DefPushButton, platform::idOk, "Change", {152, 84, 70, 18},
         Style::TabStop},
        {ControlKind::PushButton, platform::idCancel, "NO Change", {152, 108, 70, 18},
         Style::TabStop},
        {ControlKind::Icon, control::none, resourceName::programIcon, {206, 6, 20, 20}, 0},
    }};

// ---- End of specimen selection and editing --------------------------------------------

// The print zoom: the percentage typed in the box or set with the bar beside it.
const platform::DialogTemplate printZoomDialogTemplate{
    resourceName::printZoomDialog,
    "Print Zoom",
    {170, 75},
    {"Helv", 8},
    {
        {ControlKind::Static, control::none, "Zoom Out Factor (%) (20,21,...,99,100)",
         {10, 10, 150, 15}, Style::Centered},
        {ControlKind::Edit, control::printZoomEdit, "", {10, 25, 20, 15}, Style::TabStop},
        {ControlKind::HScrollBar, control::printZoomScrollBar, "", {35, 25, 115, 15},
         Style::TabStop},
        {ControlKind::DefPushButton, control::printZoomOk, "OK", {20, 50, 50, 15}, Style::TabStop},
        {ControlKind::PushButton, control::printZoomCancel, "Cancel", {100, 50, 50, 15},
         Style::TabStop},
    },
    {10, 10}};

// Returns the same object on every call; the first call builds it. The module stores addresses of
// the templates above, which are themselves filled during static initialization, so their contents
// should not be read through it from another file's static initializer.
const platform::Module& programModule() {
    static const platform::MenuTemplate* const menus[] = {&mainMenuTemplate};
    // A new dialog template has to be entered here to become part of the module; defining it above
    // is not enough. The count follows from the array by itself.
    static const platform::DialogTemplate* const dialogs[] = {
        &languageDialogTemplate, &parametersDialogTemplate,
        &zoomDialogTemplate,
        &ionSourceDialogTemplate,
        &specimenSelectionTemplate, &specimenEditingTemplate,
        &printZoomDialogTemplate,
    };
    // A function-local static is initialized exactly once, even if several threads make the first
    // call together. The lambda needs no capture because menus and dialogs are static.
    static const platform::Module module = [] {
        platform::Module m;
        std::size_t count = 0;
        const EmbeddedFile* files = embeddedFiles(count);
        // Static because m.files points into its storage after the lambda has returned; an
        // automatic vector would leave that pointer dangling.
        static std::vector<platform::ResourceFile> table;
        table.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            table.push_back({files[i].name, files[i].bytes, files[i].size});
        }
        // Taken after the last push_back, and the table must not grow later: a reallocation would
        // invalidate the pointer. With no embedded files the count is 0 and the pointer must not
        // be dereferenced.
        m.files = table.data();
        m.fileCount = table.size();
        m.menus = menus;
        m.menuCount = sizeof menus / sizeof menus[0];
        m.dialogs = dialogs;
        m.dialogCount = sizeof dialogs / sizeof dialogs[0];
        return m;
    }();
    return module;
}

}  // namespace zephos
