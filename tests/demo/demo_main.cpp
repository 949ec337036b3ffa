// A small program on the window-system layer, for looking at it by eye and for the Xvfb smoke
// test: a window with a menu, a picture that grows inside one long command until Escape, then a
// message box and a dialog from a template. Not shipped.
#include "platform/dialogs.h"
#include "platform/drawing.h"
#include "platform/windows.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using namespace platform;

constexpr int cmdRun = 201;
constexpr int cmdMessage = 202;
constexpr int cmdDialog = 203;
constexpr int cmdExit = 105;
constexpr int idValue = 301;

// The picture: from client (50, 50), one red row more every 25 ms, 300 rows at most: it
// keeps growing for 7.5 s, long enough to be seen growing on a busy machine.
constexpr int bandLeft = 50, bandTop = 50, bandWidth = 500, bandRows = 300;
constexpr auto rowInterval = std::chrono::milliseconds(25);
constexpr auto giveUpAfter = std::chrono::seconds(40);

const MenuTemplate demoMenu{
    "DEMOMENU",
    {
        {MenuItemKind::Popup, "&File", 0,
         {{MenuItemKind::Item, "&Run", cmdRun, {}},
          {MenuItemKind::Item, "&Message...", cmdMessage, {}},
          {MenuItemKind::Item, "&Dialog...", cmdDialog, {}},
          {MenuItemKind::Separator, nullptr, 0, {}},
          {MenuItemKind::Item, "E&xit", cmdExit, {}}}},
        {MenuItemKind::Popup, "&Help", 0, {{MenuItemKind::Item, "&About...", 114, {}}}, mfHelp},
    }};
const DialogTemplate valueDialog{
    "VALUE_DLG", "Demo Dialog", {160, 60}, {"Helv", 8},
    {
        {ControlKind::Static, -1, "Value", {8, 10, 40, 10}},
        {ControlKind::Edit, idValue, "", {60, 8, 80, 12}, Style::TabStop},
        {ControlKind::PushButton, idCancel, "Cancel", {10, 36, 60, 16}, Style::TabStop},
        {ControlKind::DefPushButton, idOk, "OK", {90, 36, 60, 16}, Style::TabStop},
    }};
const MenuTemplate* const menus[] = {&demoMenu};
const DialogTemplate* const dialogs[] = {&valueDialog};
const Module module{nullptr, 0, menus, 1, dialogs, 1};

bool smoke = false;
char dialogText[64] = "";

bool valueDialogProc(DialogHandle dialog, const Message& message) {
    if (message.id == msgInitDialog) return true;
    if (message.id == msgCommand) {
        unsigned id = loWord(message.wParam);
        if (id == idOk || id == idCancel) {
            getDlgItemText(dialog, idValue, dialogText, sizeof dialogText);
            endDialog(dialog, id);
        }
        return true;
    }
    if (message.id == msgClose) {
        endDialog(dialog, 0);
        return true;
    }
    return false;
}

void fillBox(DcHandle dc, int x, int y, int size, ColourRef colour) {
    PenHandle pen = createPen(PenStyle::Solid, 1, colour);
    ObjectHandle old = selectObject(dc, pen);
    for (int i = 0; i < size; ++i) {
        moveTo(dc, x, y + i, nullptr);
        lineTo(dc, x + size, y + i);
    }
    selectObject(dc, old);
    deleteObject(pen);
}

// One long command: draws and polls without returning to the message loop.
void runPicture(WindowHandle window) {
    CursorHandle previous = setCursor(loadCursor(StandardCursor::Wait));
    invalidateRect(window, nullptr, true);
    updateWindow(window);
    getAsyncKeyState(vkEscape);
    DcHandle dc = getDc(window);
    textOut(dc, 5, 5, "Drawing; press Escape to stop", 29);
    auto start = std::chrono::steady_clock::now();
    int rows = 0;
    long polls = 0;
    bool stopped = false;
    while (std::chrono::steady_clock::now() - start < giveUpAfter) {
        int due = static_cast<int>((std::chrono::steady_clock::now() - start) / rowInterval);
        while (rows < due && rows < bandRows) {
            PenHandle pen = createPen(PenStyle::Solid, 1, rgb(255, 0, 0));
            ObjectHandle old = selectObject(dc, pen);
            for (int x = bandLeft; x < bandLeft + bandWidth; x += 5) {
                moveTo(dc, x, bandTop + rows, nullptr);
                lineTo(dc, x + 5, bandTop + rows);
            }
            selectObject(dc, old);
            deleteObject(pen);
            ++rows;
        }
        ++polls;
        if (getAsyncKeyState(vkEscape) != 0) {
            stopped = true;
            break;
        }
    }
    fillBox(dc, 10, 60, 30, rgb(0, 255, 0));
    releaseDc(window, dc);
    setCursor(previous);
    std::printf("run %s after %d rows, %ld polls\n", stopped ? "stopped by escape" : "gave up", rows, polls);
    std::fflush(stdout);
}

std::intptr_t demoProc(WindowHandle window, const Message& message) {
    switch (message.id) {
    case msgCommand:
        switch (loWord(message.wParam)) {
        case cmdRun:
            runPicture(window);
            if (smoke) postMessage(window, msgCommand, makeWParam(cmdMessage, 0), 0);
            return 0;
        case cmdMessage: {
            int answer = messageBox(window, "The run has ended.", "Demo", mbOk | mbIconInformation);
            std::printf("message box answered %d\n", answer);
            std::fflush(stdout);
            if (smoke) postMessage(window, msgCommand, makeWParam(cmdDialog, 0), 0);
            return 0;
        }
        case cmdDialog: {
            std::intptr_t result = dialogBox(&module, "VALUE_DLG", window, valueDialogProc, 0);
            std::printf("dialog ended %d with \"%s\"\n", static_cast<int>(result), dialogText);
            std::fflush(stdout);
            if (smoke) postMessage(window, msgCommand, makeWParam(cmdExit, 0), 0);
            return 0;
        }
        case cmdExit:
            destroyWindow(window);
            return 0;
        }
        return 0;
    case msgPaint: {
        PaintInfo paint;
        DcHandle dc = beginPaint(window, paint);
        textOut(dc, 5, 5, "Zephos platform demo", 20);
        endPaint(window, paint);
        return 0;
    }
    case msgDestroy:
        postQuitMessage(0);
        return 0;
    default:
        return defWindowProc(window, message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    Application application(argc, argv);
    WindowClass windowClass;
    windowClass.style = csHRedraw | csVRedraw;
    windowClass.procedure = demoProc;
    windowClass.instance = &module;
    windowClass.cursor = loadCursor(StandardCursor::Arrow);
    windowClass.background = getStockObject(StockObject::WhiteBrush);
    windowClass.menuName = "DEMOMENU";
    windowClass.className = "ZephosDemo";
    if (!registerClass(windowClass)) return 1;
    WindowHandle window = createWindow(0, "ZephosDemo", "Zephos platform demo", wsOverlappedWindow, 0, 0, 640,
                                       480, nullptr, 0, &module, nullptr);
    if (!window) return 1;
    showWindow(window, swShowNormal);
    updateWindow(window);
    Point origin{0, 0};
    screenToClient(window, origin);
    std::printf("client origin %d %d\n", -origin.x, -origin.y);
    std::fflush(stdout);
    if (smoke) postMessage(window, msgCommand, makeWParam(cmdRun, 0), 0);
    Message message;
    while (getMessage(message)) {
        translateMessage(message);
        dispatchMessage(message);
    }
    return quitExitCode();
}
