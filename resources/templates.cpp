// The menu bar "IMENU_1" and the dialog templates of the main window's commands, as plain
// data, and the program module that the instance handle points at.
#include "resources/templates.h"

#include "resources/embedded_files.h"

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
    "IMENU_1",
    {
        popup("&File",
              {item("Save &As...", 101), separator(), item("Printer Set&up...", 102),
               item("Print &Zoom...", 103), item("&Print...", 104), separator(),
               item("&Exit", 105)}),
        popup("&Edit", {item("&Copy", 106)}),
        popup("&Monte Carlo",
              {item("Zooming &Factor...", 108), separator(),
               popup("&Choice", {item("&Ion Source...", 107), item("&Specimen...", 109)}),
               separator(), item("&Parameters...", 110)}),
        popup("&Tools",
              {popup("&Calculator", {item("&Solid...", 111)}), item("&Image Capture...", 112),
               item("&Bitmap Viewer...", 113), separator(), item("MS &Windows...", 146)}),
        popup("&Help",
              {item("&About...", 114), item("How to &Use...", 115), item("&Version...", 116)},
              platform::mfHelp),
    }};

const platform::DialogTemplate languageDialogTemplate{
    "LANGSELECT_DLG",
    "MS Windows in Use",
    {139, 65},
    {"Helv", 8},
    {
        {ControlKind::GroupBox, -1, "English? Japanese?", {12, 5, 115, 30}, Style::TabStop},
        {ControlKind::RadioButton, 147, "English", {16, 18, 40, 15},
         Style::Group | Style::TabStop},
        {ControlKind::RadioButton, 148, "Japanese", {61, 18, 50, 15}, 0},
        {ControlKind::DefPushButton, 1, "OK", {77, 40, 50, 20}, Style::TabStop},
    },
    {10, 10}};

// Labels on the left, fields on the right, in tab order: ion name, voltage, ions, specimen
// name, atomic number, weight, density, tilt, then OK.
const platform::DialogTemplate parametersDialogTemplate{
    "INPUT_ATOM_DLG",
    "Parameters",
    {220, 225},
    {"Helv", 8},
    {
        {ControlKind::Static, -1, "Screensaver is turned off during operation.", {6, 6, 208, 10},
         Style::Centered},
        {ControlKind::GroupBox, -1, "Ion Beam Condition", {6, 20, 208, 64}, 0},
        {ControlKind::Static, -1, "Ion Source Name :", {12, 34, 126, 10}, 0},
        {ControlKind::Edit, 149, "", {140, 32, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Beam Voltage (kV) (1<=Eo<=100)", {12, 50, 126, 10}, 0},
        {ControlKind::Edit, 117, "", {140, 48, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Number of Ions (N=1,2,...,10000)", {12, 66, 126, 10}, 0},
        {ControlKind::Edit, 118, "", {140, 64, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::GroupBox, -1, "Specimen Condition", {6, 90, 208, 96}, 0},
        {ControlKind::Static, -1, "Specimen Name :", {12, 104, 126, 10}, 0},
        {ControlKind::Edit, 150, "", {140, 102, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Atomic Number (1<=Tz<=92)", {12, 120, 126, 10}, 0},
        {ControlKind::Edit, 119, "", {140, 118, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Atomic Weight (1<=Tw<=260)", {12, 136, 126, 10}, 0},
        {ControlKind::Edit, 120, "", {140, 134, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Density (g/cc) (0<Rho<23)", {12, 152, 126, 10}, 0},
        {ControlKind::Edit, 121, "", {140, 150, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Static, -1, "Tilt (deg) (0<=Tilt<90)", {12, 168, 126, 10}, 0},
        {ControlKind::Edit, 122, "", {140, 166, 68, 12}, Style::TabStop | Style::AutoHScroll},
        {ControlKind::Icon, -1, "ICON_1", {24, 194, 20, 20}, 0},
        {ControlKind::DefPushButton, 1, "OK", {140, 198, 68, 18}, Style::TabStop},
    }};

const platform::Module& programModule() {
    static const platform::MenuTemplate* const menus[] = {&mainMenuTemplate};
    static const platform::DialogTemplate* const dialogs[] = {&languageDialogTemplate,
                                                              &parametersDialogTemplate};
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
