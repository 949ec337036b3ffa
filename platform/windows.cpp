// Window classes, the window records and the calls every kind of window answers: creating and
// destroying, visibility and state, geometry, positions, paint regions and default processing.
// Each kind's own part is its file: top_level_window.cpp (with the presenting widget,
// client_widget.cpp), child_windows.cpp (the built-in "BUTTON" too) and wrapped_windows.cpp.
// The queue that delivers their messages is message_queue.cpp.
#include "platform/window_widgets.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace platform {

namespace {

ClassRecord* buttonClass = nullptr;
unsigned long nextSerial = 1;

Rect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

unsigned long nextWindowSerial() { return nextSerial++; }

QPoint clientOriginOnScreen(const Window* window) {
    switch (window->kind) {
    case WindowKind::TopLevel:
        return window->client->mapToGlobal(QPoint(0, 0));
    case WindowKind::Wrapped:
        return window->widget ? window->widget->mapToGlobal(QPoint(0, 0)) : QPoint();
    case WindowKind::Child: {
        const Window* top = window;
        while (top->parent && top->kind == WindowKind::Child) top = top->parent;
        return clientOriginOnScreen(top) + originInTopLevel(window);
    }
    }
    return {};
}

bool isButton(const Window* window) { return window->windowClass == buttonClass; }

void sendSizeAndMove(Window* window) {
    window->sizeNotified = true;
    QRect client = clientRectOf(window);
    unsigned kind = window->iconic ? sizeMinimized : window->maximized ? sizeMaximized : sizeRestored;
    callWindowProcedure(window, {window, msgSize, kind, makeLParam(client.width(), client.height())});
    if (!isLiveWindow(window)) return;
    QPoint origin = window->kind == WindowKind::Child ? window->rect.topLeft()
                                                       : clientOriginOnScreen(window);
    callWindowProcedure(window, {window, msgMove, 0, makeLParam(origin.x(), origin.y())});
}

void invalidateRegion(Window* window, const QRegion& region, bool erase) {
    if (window->kind == WindowKind::Wrapped) {
        if (window->widget) window->widget->update(region.boundingRect());
        return;
    }
    QRegion r = region & clientRectOf(window);
    if (r.isEmpty()) return;
    window->updateRegion += r;
    window->eraseBackground = window->eraseBackground || erase;
    // Without clip-children the parent's invalid area covers its children too, as of old.
    for (Window* child : window->children) {
        if (!child->visible || child->kind != WindowKind::Child) continue;
        QRegion inChild = r.translated(-child->rect.topLeft());
        invalidateRegion(child, inChild, erase);
    }
    scheduleModalDrain();
}

void postSetCursor(Window* target) {
    const auto& posted = core().posted;
    if (!posted.empty() && posted.back().id == msgSetCursor && posted.back().window == target) return;
    postInternal({target, msgSetCursor, reinterpret_cast<std::uintptr_t>(target), 0});
}

// ---------------------------------------------------------------------------------------------
// Classes.
const ClassRecord* findClass(const char* name) {
    if (!name) return nullptr;
    for (const ClassRecord* record : core().classes) {
        if (strcasecmp(record->name.c_str(), name) == 0) return record;
    }
    return nullptr;
}

bool registerClass(const WindowClass& windowClass) {
    if (!windowClass.className || !*windowClass.className || !windowClass.procedure) return false;
    if (findClass(windowClass.className)) return false;
    auto* record = new ClassRecord;
    record->name = windowClass.className;
    record->info = windowClass;
    record->iconName = windowClass.iconName ? windowClass.iconName : "";
    record->menuName = windowClass.menuName ? windowClass.menuName : "";
    record->info.className = record->name.c_str();
    record->info.iconName = record->iconName.c_str();
    record->info.menuName = record->menuName.empty() ? nullptr : record->menuName.c_str();
    core().classes.push_back(record);
    return true;
}

void releaseClasses() {
    for (ClassRecord* record : core().classes) delete record;
    core().classes.clear();
    core().classes.shrink_to_fit();
    buttonClass = nullptr;
}

void registerBuiltinClasses() {
    if (buttonClass) return;
    buttonClass = new ClassRecord;
    buttonClass->name = "BUTTON";
    buttonClass->info.procedure = buttonProc;
    buttonClass->info.className = buttonClass->name.c_str();
    core().classes.push_back(buttonClass);
}

// ---------------------------------------------------------------------------------------------
// Window records and helpers shared with the dialogs half.
bool isLiveWindow(const Window* window) {
    // The same handle is asked about again and again while drawing: remember the last answer
    // until any window record goes away.
    static const Window* lastLive = nullptr;
    static unsigned lastGeneration = 0;
    if (!window) return false;
    CoreState& state = core();
    if (window == lastLive && lastGeneration == state.liveGeneration) return true;
    if (state.live.count(window) == 0) return false;
    lastLive = window;
    lastGeneration = state.liveGeneration;
    return true;
}

QRect clientRectOf(const Window* window) {
    switch (window->kind) {
    case WindowKind::TopLevel:
        return QRect(QPoint(0, 0), window->screen.size());
    case WindowKind::Child:
        return QRect(0, 0, window->rect.width(), window->rect.height());
    case WindowKind::Wrapped:
        return window->widget ? window->widget->rect() : QRect();
    }
    return {};
}

QPoint originInTopLevel(const Window* window) {
    QPoint origin;
    while (window && window->kind == WindowKind::Child) {
        origin += window->rect.topLeft();
        window = window->parent;
    }
    return origin;
}

Window* topLevelOf(Window* window) {
    while (window && window->kind == WindowKind::Child && window->parent) window = window->parent;
    return window;
}

bool isShowing(const Window* window) {
    while (window) {
        if (!window->visible) return false;
        if (window->kind != WindowKind::Child) return true;
        window = window->parent;
    }
    return false;
}

Window* findChildById(Window* parent, int controlId) {
    if (!isLiveWindow(parent)) return nullptr;
    for (Window* child : parent->children) {
        if (child->controlId == controlId) return child;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creating and destroying.
WindowHandle createWindow(unsigned exStyle, const char* className, const char* title,
                          unsigned style, int x, int y, int width, int height,
                          WindowHandle parent, std::intptr_t menuOrId, InstanceHandle instance,
                          void* createParam) {
    const ClassRecord* record = findClass(className);
    if (!record) return nullptr;
    bool child = (style & wsChild) != 0;
    if (child && !isLiveWindow(parent)) return nullptr;

    auto* window = new Window;
    window->windowClass = record;
    window->procedure = record->info.procedure;
    window->className = record->name;
    window->title = title ? title : "";
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance ? instance : (parent ? parent->instance : record->info.instance);
    window->createParam = createParam;
    window->enabled = (style & wsDisabled) == 0;
    window->serial = nextWindowSerial();
    window->cursor = record->info.cursor;
    CoreState& state = core();

    if (child) {
        window->kind = WindowKind::Child;
        window->parent = parent;
        window->controlId = static_cast<int>(menuOrId);
        window->rect = QRect(x, y, std::max(0, width), std::max(0, height));
        parent->children.push_back(window);
        state.live.insert(window);
    } else {
        createTopLevelFrame(window, parent, x, y, width, height, menuOrId);
    }

    std::intptr_t created = callWindowProcedure(window, {window, msgCreate, 0,
                                                          reinterpret_cast<std::intptr_t>(createParam)});
    if (!isLiveWindow(window)) return nullptr;
    if (created == -1) {
        destroyWindow(window);
        return nullptr;
    }
    if (style & wsVisible) {
        window->visible = false;
        showWindow(window, (style & wsMinimize) ? swShowMinimized : swShow);
    }
    return window;
}

bool destroyWindow(WindowHandle window) {
    if (!isLiveWindow(window) || window->destroying) return false;
    if (window->kind == WindowKind::Wrapped) {
        if (window->procedure) callWindowProcedure(window, {window, msgDestroy, 0, 0});
        releaseWrappedWindow(window);
        return true;
    }
    CoreState& state = core();
    window->destroying = true;
    if (window->kind == WindowKind::TopLevel && window->frame) window->frame->hide();
    callWindowProcedure(window, {window, msgDestroy, 0, 0});
    std::vector<Window*> children = window->children;
    for (Window* child : children) {
        if (child->kind == WindowKind::Wrapped) releaseWrappedWindow(child);
        else destroyWindow(child);
    }
    // Owned top-levels go with their owner.
    std::vector<Window*> owned;
    for (Window* other : state.topLevels) {
        if (other->parent == window) owned.push_back(other);
    }
    for (Window* other : owned) destroyWindow(other);

    if (window->parent && window->kind == WindowKind::Child) {
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        if (isShowing(window->parent)) invalidateRegion(window->parent, QRegion(window->rect), true);
    }
    detachDcsFrom(window);
    removeMessagesFor(window);
    if (state.captureButton == window) state.captureButton = nullptr;
    state.live.erase(window);
    ++state.liveGeneration;
    if (window->kind == WindowKind::TopLevel) releaseTopLevelFrame(window);
    delete window;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Visibility and state.
bool showWindow(WindowHandle window, int showCommand) {
    if (!isLiveWindow(window)) return false;
    bool wasVisible = window->visible;
    if (window->kind == WindowKind::Wrapped) {
        if (window->widget) window->widget->setVisible(showCommand != swHide);
        window->visible = showCommand != swHide;
        return wasVisible;
    }
    if (window->kind == WindowKind::Child) return showChildWindow(window, showCommand);
    return showTopLevelWindow(window, showCommand);
}

bool enableWindow(WindowHandle window, bool enable) {
    if (!isLiveWindow(window)) return false;
    bool wasDisabled = !window->enabled;
    window->enabled = enable;
    if (window->kind == WindowKind::Wrapped && window->widget) window->widget->setEnabled(enable);
    if (window->kind == WindowKind::TopLevel && window->frame) window->frame->setEnabled(enable);
    if (isButton(window) && wasDisabled == enable) {
        if (!enable) {
            window->buttonPressed = false;
            window->buttonTracking = false;
        }
        // A button shows its new state at once, also in the middle of a command.
        drawButton(window, odaDrawEntire);
    }
    return wasDisabled;
}

bool isWindowEnabled(WindowHandle window) { return isLiveWindow(window) && window->enabled; }

bool isWindowVisible(WindowHandle window) {
    if (!isLiveWindow(window)) return false;
    if (window->kind == WindowKind::Wrapped) return window->widget && window->widget->isVisible();
    return isShowing(window);
}

bool isIconic(WindowHandle window) { return isLiveWindow(window) && window->iconic; }

bool getClientRect(WindowHandle window, Rect& rect) {
    if (!isLiveWindow(window)) return false;
    if (window->kind == WindowKind::TopLevel && window->iconic) {
        rect = {0, 0, 0, 0};
        return true;
    }
    rect = toRect(clientRectOf(window));
    return true;
}

bool getWindowRect(WindowHandle window, Rect& rect) {
    if (!isLiveWindow(window)) return false;
    if (window->kind == WindowKind::TopLevel) {
        rect = toRect(window->frame->frameGeometry());
        return true;
    }
    if (window->kind == WindowKind::Wrapped) {
        if (!window->widget) return false;
        QWidget* w = window->widget;
        rect = w->isWindow() ? toRect(w->frameGeometry())
                             : toRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        return true;
    }
    rect = toRect(QRect(clientOriginOnScreen(window), window->rect.size()));
    return true;
}

WindowHandle getParent(WindowHandle window) {
    if (!isLiveWindow(window)) return nullptr;
    return window->parent;
}
int getDlgCtrlId(WindowHandle window) { return isLiveWindow(window) ? window->controlId : 0; }
InstanceHandle getWindowInstance(WindowHandle window) {
    return isLiveWindow(window) ? window->instance : nullptr;
}
MenuHandle getMenu(WindowHandle window) { return isLiveWindow(window) ? window->menu : nullptr; }

bool screenToClient(WindowHandle window, Point& point) {
    if (!isLiveWindow(window)) return false;
    QPoint origin = clientOriginOnScreen(window);
    point.x -= origin.x();
    point.y -= origin.y();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Positions.
bool setWindowPos(WindowHandle window, WindowHandle, int x, int y, int width, int height,
                  unsigned flags) {
    if (!isLiveWindow(window)) return false;
    bool move = (flags & swpNoMove) == 0;
    bool size = (flags & swpNoSize) == 0;
    width = std::max(0, width);
    height = std::max(0, height);
    if (window->kind == WindowKind::Wrapped) {
        if (!window->widget) return false;
        if (move) window->widget->move(x, y);
        if (size) window->widget->resize(width, height);
        return true;
    }
    if (window->kind == WindowKind::TopLevel) return setTopLevelPos(window, x, y, width, height, move, size);
    return setChildPos(window, x, y, width, height, move, size);
}

bool moveWindow(WindowHandle window, int x, int y, int width, int height, bool) {
    return setWindowPos(window, nullptr, x, y, width, height, swpNoZOrder);
}

struct DeferredPositions {
    struct Entry {
        WindowHandle window;
        int x, y, width, height;
        unsigned flags;
    };
    std::vector<Entry> entries;
};

DeferHandle beginDeferWindowPos(int count) {
    if (count < 0) return nullptr;
    auto* batch = new DeferredPositions;
    batch->entries.reserve(static_cast<std::size_t>(count));
    return batch;
}

DeferHandle deferWindowPos(DeferHandle batch, WindowHandle window, WindowHandle, int x, int y,
                           int width, int height, unsigned flags) {
    if (!batch) return nullptr;
    if (!isLiveWindow(window)) {
        delete batch;
        return nullptr;
    }
    batch->entries.push_back({window, x, y, width, height, flags});
    return batch;
}

bool endDeferWindowPos(DeferHandle batch) {
    if (!batch) return false;
    bool ok = true;
    for (const auto& e : batch->entries) {
        ok = setWindowPos(e.window, nullptr, e.x, e.y, e.width, e.height, e.flags) && ok;
    }
    delete batch;
    return ok;
}

int getSystemMetrics(SystemMetric metric) {
    const CoreState& state = core();
    switch (metric) {
    case SystemMetric::ScreenWidth:
    case SystemMetric::ScreenHeight: {
        QSize size(state.screenWidthOverride, state.screenHeightOverride);
        if (size.width() <= 0 || size.height() <= 0) {
            QScreen* screen = QGuiApplication::primaryScreen();
            size = screen ? screen->geometry().size() : QSize(800, 600);
        }
        return metric == SystemMetric::ScreenWidth ? size.width() : size.height();
    }
    // The classic desktop's proportions: 18-pixel caption buttons, 4-pixel sizing frames and
    // 1-pixel borders.
    case SystemMetric::CaptionButtonHeight:
        return 18;
    case SystemMetric::FrameWidth:
    case SystemMetric::FrameHeight:
        return 4;
    case SystemMetric::BorderWidth:
    case SystemMetric::BorderHeight:
        return 1;
    }
    return 0;
}

bool windowPositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// ---------------------------------------------------------------------------------------------
// Paint regions.
bool invalidateRect(WindowHandle window, const Rect* rect, bool erase) {
    if (!isLiveWindow(window)) return false;
    QRegion area = rect ? QRegion(toQRect(*rect).normalized()) : QRegion(clientRectOf(window));
    invalidateRegion(window, area, erase);
    return true;
}

bool validateRect(WindowHandle window, const Rect* rect) {
    if (!isLiveWindow(window)) return false;
    if (rect) window->updateRegion -= QRegion(toQRect(*rect).normalized());
    else window->updateRegion = QRegion();
    if (window->updateRegion.isEmpty()) window->eraseBackground = false;
    return true;
}

bool updateWindow(WindowHandle window) {
    if (!isLiveWindow(window)) return false;
    if (window->kind == WindowKind::Wrapped) {
        if (window->widget) window->widget->repaint();
        return true;
    }
    if (!isShowing(window) || window->updateRegion.isEmpty()) return true;
    callWindowProcedure(window, {window, msgPaint, 0, 0});
    return true;
}


std::intptr_t defWindowProc(WindowHandle window, const Message& message) {
    if (!isLiveWindow(window)) return 0;
    switch (message.id) {
    case msgClose:
        destroyWindow(window);
        return 0;
    case msgPaint: {
        PaintInfo paint;
        if (beginPaint(window, paint)) endPaint(window, paint);
        return 0;
    }
    case msgSetCursor: {
        if (window->kind == WindowKind::Child && window->parent) {
            if (callWindowProcedure(window->parent, {window->parent, msgSetCursor, message.wParam,
                                                     message.lParam}))
                return 1;
        }
        if (window->cursor) setCursor(window->cursor);
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace platform
