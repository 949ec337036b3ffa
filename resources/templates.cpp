// The menu bar "IMENU_1" and the dialog templates of the main window's commands, as plain
// data, and the program module that the instance handle points at.
#include "resources/templates.h"

#include "resources/embedded_files.h"
#include "resources/resource_ids.h"

#include <vector>

namespace zephos {

using platform::ControlKind;
using platform::MenuItemKind;
using platform::MenuItemTemplate;
namespace Style = platform::Style;

namespace {

MenuItemTemplate item(const char* text, int id) {
    return MenuItemTemplate{MenuItemKind::Item, text, id, {}, 0};
}

MenuItemTemplate separator() {
    return MenuItemTemplate{MenuItemKind::Separator, nullptr, 0, {}, 0};
}

MenuItemTemplate popup(const char* text, std::vector<MenuItemTemplate> items, unsigned flags = 0) {
    return MenuItemTemplate{MenuItemKind::Popup, text, 0, std::move(items), flags};
}

}  // namespace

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

const platform::Module& programModule() {
    static const platform::MenuTemplate* const menus[] = {&mainMenuTemplate};
    static const platform::DialogTemplate* const dialogs[] = {
        &languageDialogTemplate, &parametersDialogTemplate,
        &zoomDialogTemplate,
    };
    static const platform::Module module = [] {
        platform::Module m;
        std::size_t count = 0;
        const EmbeddedFile* files = embeddedFiles(count);
        static std::vector<platform::ResourceFile> table;
        table.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            table.push_back({files[i].name, files[i].bytes, files[i].size});
        }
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
