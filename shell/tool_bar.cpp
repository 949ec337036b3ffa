// The tool bar's window procedure: creating the buttons, drawing them from their bitmaps
// by state, forwarding clicks to the main window as menu commands, and the hint line.
#include "shell/tool_bar.h"
#include "platform/drawing.h"

#include "engine/text_buffer.h"
#include "shell/display_language.h"
#include "shell/program_state.h"

#include <algorithm>
#include <cstring>

namespace zephos {

namespace {

// When a button can be used: never (the spacers), once there is a simulation picture to save,
// print or copy, or always. It decides the state at creation and whether a hint is shown.
enum class Availability { never, withPicture, always };

// One row per button, left to right: its place, bitmaps, command and hint. A button's hint
// zone is its own width on the button row.
struct ToolButtonRow {
    toolButton::Id id;
    int x;
    int width;   // 0: the rest of the screen's width
    const char* normal;
    const char* pressed;
    const char* disabled;
    Availability availability;
    int command;        // 0: sends nothing
    const char* hint;   // null: no hint
};

constexpr ToolButtonRow toolButtonRows[toolButtonCount] = {
    {toolButton::leftSpacer, 0, 16, "GapUp", "GapDn", "GapIn", Availability::never, 0, nullptr},
    {toolButton::saveAs, 16, 32, "SaveAsUp", "SaveAsDn", "SaveAsIn", Availability::withPicture,
     command::saveAs, "Save As"},
    {toolButton::print, 48, 32, "PrintUp", "PrintDn", "PrintIn", Availability::withPicture,
     command::print, "Print"},
    {toolButton::copy, 80, 32, "CopyUp", "CopyDn", "CopyIn", Availability::withPicture,
     command::copy, "Copy"},
    {toolButton::ionSource, 112, 32, "IonUp", "IonDn", "IonIn", Availability::always,
     command::ionSource, "Ion Source"},
    {toolButton::specimen, 144, 32, "MateriUp", "MateriDn", "MateriIn", Availability::always,
     command::specimen, "Specimen"},
    {toolButton::parameters, 176, 32, "ZephosWUp", "ZephosWDn", "ZephosWIn",
     Availability::always, command::parameters, "Parameters"},
    {toolButton::rightSpacer, 208, 0, "SpaceUp", "SpaceDn", "SpaceIn", Availability::never, 0,
     nullptr},
};

static_assert(
    [] {
        for (int i = 0; i < toolButtonCount; ++i) {
            if (toolButtonRows[i].id != firstToolButtonId + i) return false;
        }
        return true;
    }(),
    "the rows are indexed by child id - firstToolButtonId");

const ToolButtonRow* toolButtonRow(int childId) {
    const int index = childId - firstToolButtonId;
    if (index < 0 || index >= toolButtonCount) {
        return nullptr;
    }
    return &toolButtonRows[index];
}

constexpr int oemCharSet = 255;

ToolButton buttons[toolButtonCount];
char hintText[16] = "";

void createButtons(platform::WindowHandle toolBar) {
    platform::InstanceHandle instance = platform::getWindowInstance(toolBar);
    const int border = platform::getSystemMetrics(platform::SystemMetric::BorderHeight);
    const int screenWidth = platform::getSystemMetrics(platform::SystemMetric::ScreenWidth);
    for (int i = 0; i < toolButtonCount; ++i) {
        const ToolButtonRow& entry = toolButtonRows[i];
        ToolButton& button = buttons[i];
        copyText(button.normalBitmap, entry.normal);
        copyText(button.pressedBitmap, entry.pressed);
        copyText(button.disabledBitmap, entry.disabled);
        const int width = entry.width > 0 ? entry.width : screenWidth - entry.x;
        button.window = platform::createWindow(
            0, "BUTTON", "", platform::wsChild | platform::wsVisible | platform::bsOwnerDraw,
            entry.x, border, width, toolButtonHeight, toolBar, entry.id, instance, nullptr);
        if (entry.availability != Availability::always) {
            platform::enableWindow(button.window, false);
        }
    }
}

// Copies the button's bitmap, selected into `memory`, into its item rectangle 1:1. A button
// wider than its bitmap (the right-hand spacer on a screen wider than 208 + 1280 pixels) gets
// the bitmap's left half at its left, its right half at its right end and, between them,
// copies of the bitmap's middle half, so that the strip runs on unbroken instead of stopping
// where the bitmap does.
void copyBitmapAcross(const platform::DrawItemInfo& item, platform::DcHandle memory,
                      platform::BitmapHandle bitmap) {
    const int x = item.itemRect.left;
    const int y = item.itemRect.top;
    const int width = item.itemRect.right - item.itemRect.left;
    const int height = item.itemRect.bottom - item.itemRect.top;
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    if (!platform::bitmapSize(bitmap, bitmapWidth, bitmapHeight) || width <= bitmapWidth ||
        bitmapWidth < 2) {
        platform::bitBlt(item.dc, x, y, width, height, memory, 0, 0, platform::ropSrcCopy);
        return;
    }
    const int leftPart = bitmapWidth / 2;
    const int rightPart = bitmapWidth - leftPart;
    platform::bitBlt(item.dc, x, y, leftPart, height, memory, 0, 0, platform::ropSrcCopy);
    const int middleEnd = x + width - rightPart;
    const int chunk = std::max(1, bitmapWidth / 2);
    for (int at = x + leftPart; at < middleEnd; at += chunk) {
        platform::bitBlt(item.dc, at, y, std::min(chunk, middleEnd - at), height, memory,
                         bitmapWidth / 4, 0, platform::ropSrcCopy);
    }
    platform::bitBlt(item.dc, middleEnd, y, rightPart, height, memory, leftPart, 0,
                     platform::ropSrcCopy);
}

void drawButton(platform::WindowHandle toolBar, const platform::DrawItemInfo& item) {
    if (item.controlType != platform::odtButton) {
        return;
    }
    const int index = item.controlId - firstToolButtonId;
    if (index < 0 || index >= toolButtonCount) {
        return;
    }
    const ToolButton& button = buttons[index];
    const char* name = button.normalBitmap;
    if (!platform::isWindowEnabled(item.item)) {
        name = button.disabledBitmap;
    } else if ((item.itemState & platform::odsSelected) != 0) {
        name = button.pressedBitmap;
    }
    platform::BitmapHandle bitmap = platform::loadBitmap(platform::getWindowInstance(toolBar), name);
    if ((item.itemAction & (platform::odaDrawEntire | platform::odaSelect)) != 0) {
        platform::DcHandle memory = platform::createCompatibleDc(item.dc);
        platform::ObjectHandle previous = platform::selectObject(memory, bitmap);
        if (previous != nullptr) {
            copyBitmapAcross(item, memory, bitmap);
            platform::selectObject(memory, previous);
        }
        platform::deleteDc(memory);
    }
    if (bitmap != nullptr) {
        platform::deleteObject(bitmap);
    }
}

void forwardClick(platform::WindowHandle toolBar, int childId) {
    const int command = toolButtonCommand(childId);
    if (command == 0) {
        return;
    }
    platform::sendMessage(platform::getParent(toolBar), platform::msgCommand,
                          platform::makeWParam(static_cast<unsigned>(command), 0), 0);
    const int index = childId - firstToolButtonId;
    platform::invalidateRect(buttons[index].window, nullptr, true);
}

void writeHint(platform::DcHandle dc, const char* text, platform::ColourRef colour) {
    platform::setTextColour(dc, colour);
    platform::textOut(dc, hintX, toolBarHintY(programState().displayLanguage), text,
                      static_cast<int>(std::strlen(text)));
}

}  // namespace

ToolButton* toolButtons() { return buttons; }

const char* currentHintText() { return hintText; }

int toolBarHintY(int displayLanguage) {
    const BuildVariant& variant = *programState().variant;
    return displayLanguage == 1 ? variant.japaneseHintY : variant.englishHintY;
}

int toolButtonCommand(int childId) {
    const ToolButtonRow* row = toolButtonRow(childId);
    return row != nullptr ? row->command : 0;
}

const char* toolBarHintAt(int x, int y, int borderHeight, bool hasSimulationPicture) {
    if (y < borderHeight || y >= borderHeight + toolButtonHeight) {
        return nullptr;
    }
    for (const ToolButtonRow& row : toolButtonRows) {
        if (row.hint == nullptr || x < row.x || x >= row.x + row.width) {
            continue;
        }
        if (row.availability == Availability::withPicture && !hasSimulationPicture) {
            return nullptr;
        }
        return row.hint;
    }
    return nullptr;
}

std::intptr_t toolBarProc(platform::WindowHandle window, const platform::Message& message) {
    switch (message.id) {
    case platform::msgCreate:
        createButtons(window);
        return 0;
    case platform::msgDrawItem:
        drawButton(window, *reinterpret_cast<const platform::DrawItemInfo*>(message.lParam));
        return 0;
    case platform::msgCommand:
        forwardClick(window, static_cast<int>(platform::loWord(message.wParam)));
        return 0;
    default:
        return platform::defWindowProc(window, message);
    }
}

void showToolBarHint(platform::WindowHandle mainWindow) {
    ProgramState& program = programState();
    if (program.toolBar == nullptr) {
        return;   // no tool bar, no buttons to explain
    }
    platform::Point cursor;
    platform::getCursorPos(cursor);
    platform::screenToClient(mainWindow, cursor);

    platform::DcHandle dc = platform::getDc(mainWindow);
    platform::FontSpec hintFont;
    hintFont.height = 12;
    hintFont.weight = 400;
    if (program.displayLanguage == 1) {
        hintFont.charSet = shiftJisCharSet;
        hintFont.faceName = gothicFaceShiftJis;
    } else {
        hintFont.charSet = oemCharSet;
        hintFont.faceName = program.variant->englishHintFace;
    }
    platform::FontHandle font = platform::createFont(hintFont);
    platform::ObjectHandle previousFont = platform::selectObject(dc, font);

    writeHint(dc, hintText, platform::rgb(255, 255, 255));
    const int border = platform::getSystemMetrics(platform::SystemMetric::BorderHeight);
    if (const char* hint = toolBarHintAt(cursor.x, cursor.y, border,
                                         program.window.hasSimulationPicture)) {
        copyText(hintText, hint);
        writeHint(dc, hintText, platform::rgb(0, 0, 0));
    }

    if (previousFont != nullptr) {
        platform::selectObject(dc, previousFont);
    }
    platform::releaseDc(mainWindow, dc);
    platform::deleteObject(font);
}

}  // namespace zephos
