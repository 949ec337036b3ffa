// The recording window class and helpers shared by the layer's test suites.
#include "recording_window.h"
#include "platform/drawing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace platform_test {

using namespace platform;

Recorder& recorder() {
    static Recorder r;
    return r;
}

namespace {
std::intptr_t recordingProc(WindowHandle window, const Message& message) {
    Recorded r{window, message.id, message.wParam, message.lParam, {}};
    if (message.id == msgDrawItem && message.lParam)
        r.drawItem = *reinterpret_cast<const DrawItemInfo*>(message.lParam);
    recorder().messages.push_back(r);
    std::intptr_t result = 0;
    if (recorder().hook && recorder().hook(window, message, result)) return result;
    if (message.id == msgPaint) {
        if (!recorder().validatePaints) return 0;
        PaintInfo paint;
        beginPaint(window, paint);
        endPaint(window, paint);
        return 0;
    }
    return defWindowProc(window, message);
}

// Every field given, as the program's own templates give them (resources/templates.cpp).
MenuItemTemplate item(const char* text, int id) { return {MenuItemKind::Item, text, id, {}, 0}; }
MenuItemTemplate separator() { return {MenuItemKind::Separator, nullptr, 0, {}, 0}; }
MenuItemTemplate popup(const char* text, std::vector<MenuItemTemplate> items, unsigned flags = 0) {
    return {MenuItemKind::Popup, text, 0, std::move(items), flags};
}

const MenuTemplate testMenu{
    "TESTMENU",
    {
        popup("&File", {item("Save &As...", 101), separator(), item("&Print...", 104), item("&Exit", 105)}),
        popup("&Help", {item("&About...", 114)}, mfHelp),
        popup("&Monte Carlo",
              {item("Zooming &Factor...", 108),
               popup("&Choice", {item("&Ion Source...", 107), item("&Specimen...", 109)})}),
    }};
const MenuTemplate* const testMenus[] = {&testMenu};
const Module module{nullptr, 0, testMenus, 1, nullptr, 0};
}  // namespace

const Module& testModule() { return module; }

void registerTestClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WindowClass main;
    main.style = csHRedraw | csVRedraw;
    main.procedure = recordingProc;
    main.cursor = loadCursor(StandardCursor::Arrow);
    main.background = getStockObject(StockObject::WhiteBrush);
    main.menuName = "TESTMENU";
    main.className = "ZephosTestWindow";
    main.instance = &module;
    ASSERT_TRUE(registerClass(main));
    WindowClass child = main;
    child.menuName = nullptr;
    child.className = "ZephosTestChild";
    ASSERT_TRUE(registerClass(child));
    WindowClass parentDc = child;
    parentDc.style |= csParentDc;
    parentDc.className = "ZephosTestParentDcChild";
    ASSERT_TRUE(registerClass(parentDc));
}

WindowHandle makeTestWindow(int width, int height, const char* menuName, const Module* instance) {
    registerTestClasses();
    std::intptr_t menu = 0;
    (void)menuName;
    WindowHandle window = createWindow(0, "ZephosTestWindow", "Test window", wsOverlappedWindow | wsVisible,
                                       40, 30, width, height, nullptr, menu, instance ? instance : &module, nullptr);
    drainMessages();
    return window;
}

void drainMessages() {
    hooks::processEvents();
    Message message;
    for (int guard = 0; guard < 10000 && peekMessage(message, true); ++guard) {
        if (message.id == msgQuit) break;
        dispatchMessage(message);
    }
}

}  // namespace platform_test
