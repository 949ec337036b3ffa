// The tests' view into the layer: screen images, Escape, screen size and window placement,
// presents, titles and menus, simulated mouse and menu use, and the cursor.
#include "platform/test_hooks.h"

#include "platform/core_state.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <strings.h>

namespace platform::hooks {

ColourRef ScreenCopy::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return rgb(255, 255, 255);
    std::uint32_t p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    return rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

namespace {
QImage imageOf(WindowHandle window) {
    settleQueuedLines();
    if (!isLiveWindow(window)) return {};
    Window* top = topLevelOf(window);
    if (!top || top->kind != WindowKind::TopLevel) return {};
    QRect area(QPoint(0, 0), top->screen.size());
    if (window != top) area = QRect(originInTopLevel(window), window->rect.size());
    return top->screen.copy(area);
}
}  // namespace

ScreenCopy readScreen(WindowHandle window) {
    QImage image = imageOf(window);
    ScreenCopy copy;
    if (image.isNull()) return copy;
    copy.width = image.width();
    copy.height = image.height();
    copy.pixels.resize(static_cast<std::size_t>(copy.width) * static_cast<std::size_t>(copy.height));
    for (int y = 0; y < copy.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < copy.width; ++x)
            copy.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(copy.width) + static_cast<std::size_t>(x)] = line[x] & 0xFFFFFFu;
    }
    return copy;
}

ColourRef screenPixel(WindowHandle window, int x, int y) {
    settleQueuedLines();
    if (!isLiveWindow(window)) return rgb(255, 255, 255);
    Window* top = topLevelOf(window);
    if (!top || top->kind != WindowKind::TopLevel) return rgb(255, 255, 255);
    QPoint p = QPoint(x, y) + originInTopLevel(window);
    if (!top->screen.valid(p)) return rgb(255, 255, 255);
    QRgb c = top->screen.pixel(p);
    return rgb(qRed(c), qGreen(c), qBlue(c));
}

bool saveScreen(WindowHandle window, const char* path) {
    QImage image = imageOf(window);
    return !image.isNull() && path && image.save(QString::fromLocal8Bit(path), "PNG");
}

void pressEscape() { core().escapeLatched = true; }
void pressEscapeAtPoll(int pollsFromNow) { core().escapeInjectCountdown = pollsFromNow > 0 ? pollsFromNow : -1; }
void holdEscape(bool down) {
    core().escapeDown = down;
    if (down) core().escapeLatched = true;
}
bool busy() { return isBusy(); }
void callAtPoll(int pollsFromNow, std::function<void()> action) {
    core().pollAction = std::move(action);
    core().pollActionCountdown = pollsFromNow > 0 ? pollsFromNow : -1;
}

void setScreenSize(int width, int height) {
    core().screenWidthOverride = width;
    core().screenHeightOverride = height;
}

bool placeWindow(WindowHandle window, const Rect& frame) {
    if (!isLiveWindow(window) || window->kind != WindowKind::TopLevel) return false;
    QWidget* widget = widgetOf(window);
    // The frame rectangle includes the decorations; the widget's own size does not.
    const int decorationWidth = widget->frameGeometry().width() - widget->width();
    const int decorationHeight = widget->frameGeometry().height() - widget->height();
    widget->move(frame.left, frame.top);
    widget->resize(std::max(1, frame.right - frame.left - decorationWidth),
                   std::max(1, frame.bottom - frame.top - decorationHeight));
    QCoreApplication::processEvents();
    // A hidden window gets no resize event; apply the new client size the same way.
    if (!widget->isVisible()) handleClientResize(window, false);
    return true;
}

bool minimiseAsUser(WindowHandle window) {
    if (!isLiveWindow(window) || window->kind != WindowKind::TopLevel) return false;
    widgetOf(window)->showMinimized();
    QCoreApplication::processEvents();
    return true;
}

bool restoreAsUser(WindowHandle window) {
    if (!isLiveWindow(window) || window->kind != WindowKind::TopLevel) return false;
    widgetOf(window)->showNormal();
    QCoreApplication::processEvents();
    return true;
}

LiveObjects liveObjects() {
    const CoreState& state = core();
    LiveObjects counts;
    counts.windows = static_cast<int>(state.live.size());
    counts.contexts = state.liveContexts;
    counts.pens = state.livePens;
    counts.fonts = state.liveFonts;
    counts.bitmaps = state.liveBitmaps;
    return counts;
}

long presentCount() { return core().presentCount; }
void processEvents() {
    presentAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
std::size_t queuedMessageCount() { return core().posted.size(); }
bool hasPendingPaint(WindowHandle window) { return isLiveWindow(window) && !window->updateRegion.isEmpty(); }

std::string windowTitle(WindowHandle window) { return isLiveWindow(window) ? window->title : std::string(); }

WindowHandle findTopLevelWindow(const char* className) {
    if (!className) return nullptr;
    for (Window* window : core().topLevels) {
        if (strcasecmp(window->className.c_str(), className) == 0) return window;
    }
    return nullptr;
}

namespace {
int commandOf(const Menu* menu, const QAction* action) {
    for (const Menu::Item& item : menu->items)
        if (item.action == action) return item.commandId;
    return 0;
}

template <typename Actions>
void listActions(const Menu* menu, const Actions& actions, int depth, std::vector<MenuItemState>& out) {
    for (QAction* action : actions) {
        MenuItemState state;
        state.depth = depth;
        state.text = action->text().toStdString();
        state.enabled = action->isEnabled();
        if (action->isSeparator()) {
            state.kind = MenuItemKind::Separator;
            out.push_back(state);
        } else if (action->menu()) {
            state.kind = MenuItemKind::Popup;
            out.push_back(state);
            listActions(menu, action->menu()->actions(), depth + 1, out);
        } else {
            state.commandId = commandOf(menu, action);
            out.push_back(state);
        }
    }
}

// The bar pop-up (depth 0) that holds an action, and the action.
bool locate(const Menu* menu, int commandId, QMenu*& top, QAction*& found) {
    for (const Menu::Item& item : menu->items) {
        if (item.commandId != commandId) continue;
        found = item.action;
        for (QAction* barAction : menu->barActions()) {
            QMenu* popup = barAction->menu();
            if (!popup) continue;
            std::vector<QMenu*> stack{popup};
            while (!stack.empty()) {
                QMenu* m = stack.back();
                stack.pop_back();
                if (m->actions().contains(found)) {
                    top = popup;
                    return true;
                }
                for (QAction* a : m->actions())
                    if (a->menu()) stack.push_back(a->menu());
            }
        }
    }
    return false;
}
}  // namespace

std::vector<MenuItemState> menuItems(WindowHandle window) {
    std::vector<MenuItemState> out;
    if (!isLiveWindow(window) || !window->menu || !window->menu->bar) return out;
    listActions(window->menu, window->menu->barActions(), 0, out);
    return out;
}

bool openMenu(WindowHandle window, int index) {
    if (!isLiveWindow(window) || !window->menu || !window->menu->bar) return false;
    std::vector<QAction*> actions = window->menu->barActions();
    if (index < 0 || index >= static_cast<int>(actions.size()) || !actions[static_cast<std::size_t>(index)]->menu()) return false;
    emit actions[static_cast<std::size_t>(index)]->menu()->aboutToShow();
    return true;
}

bool chooseMenuCommand(WindowHandle window, int commandId) {
    if (!isLiveWindow(window) || !window->menu || !window->menu->bar) return false;
    QMenu* top = nullptr;
    QAction* action = nullptr;
    if (!locate(window->menu, commandId, top, action)) return false;
    emit top->aboutToShow();
    if (!isLiveWindow(window)) return false;
    action->hover();
    bool enabled = action->isEnabled();
    emit top->aboutToHide();
    if (enabled) action->trigger();
    return enabled;
}

void mouseMove(WindowHandle topLevel, int x, int y) {
    if (!isLiveWindow(topLevel) || topLevel->kind != WindowKind::TopLevel) return;
    QCursor::setPos(topLevel->client->mapToGlobal(QPoint(x, y)));
    routeMouse(topLevel, 1, QPoint(x, y));
}
void mouseDown(WindowHandle topLevel, int x, int y) {
    if (isLiveWindow(topLevel) && topLevel->kind == WindowKind::TopLevel) routeMouse(topLevel, 0, QPoint(x, y));
}
void mouseUp(WindowHandle topLevel, int x, int y) {
    if (isLiveWindow(topLevel) && topLevel->kind == WindowKind::TopLevel) routeMouse(topLevel, 2, QPoint(x, y));
}

bool mouseMoveOverMenuBar(WindowHandle topLevel, int x) {
    if (!isLiveWindow(topLevel) || !topLevel->menu || !topLevel->menu->bar) return false;
    QMenuBar* bar = topLevel->menu->bar;
    const QPointF local(x, bar->height() / 2);
    QCursor::setPos(bar->mapToGlobal(local.toPoint()));
    QMouseEvent move(QEvent::MouseMove, local, bar->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    return true;
}

bool clickButton(WindowHandle button) {
    if (!isLiveWindow(button) || button->kind != WindowKind::Child) return false;
    Window* top = topLevelOf(button);
    QPoint centre = originInTopLevel(button) + QPoint(button->rect.width() / 2, button->rect.height() / 2);
    routeMouse(top, 0, centre);
    routeMouse(top, 2, centre);
    return true;
}

bool buttonShownPressed(WindowHandle button) { return isLiveWindow(button) && button->buttonPressed; }

CursorHandle currentCursor() { return core().currentCursor; }
bool waitCursorShown() { return core().overrideCursorSet; }

void refuseFontCreation(bool refuse) { core().fontCreationRefused = refuse; }
void useStandInScreenSaver(bool active) { core().standInScreenSaver = active ? 1 : 0; }
void endStandInScreenSaver() { core().standInScreenSaver = -1; }
bool standInScreenSaverActive() { return core().standInScreenSaver == 1; }

}  // namespace platform::hooks
