// Window classes, top-level and child windows, their Qt widgets, geometry and visibility, paint
// regions, default processing and the built-in "BUTTON" class. The queue that delivers their
// messages is message_queue.cpp.
#include "platform/core_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace platform {

// ---------------------------------------------------------------------------------------------
// The Qt side of a top-level window: a frame holding the menu bar and, below it, the client
// widget that presents the window's image.
class ClientWidget : public QWidget {
public:
    ClientWidget(Window* window, QWidget* parent) : QWidget(parent), window_(window) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        if (directPresentAvailable()) {
            // A native window of its own that Qt leaves to us: the image goes to it straight
            // from the segment it shares with the server (x11_present.cpp).
            setAttribute(Qt::WA_NativeWindow);
            setAttribute(Qt::WA_PaintOnScreen);
            setAttribute(Qt::WA_NoSystemBackground);
            direct_ = Direct::Unchecked;
        }
    }
    Window* window_;

    // Whether the image goes to the screen through the shared-memory path; checked once the
    // native window exists (its visual must take the image's pixels as they are).
    bool presentsDirectly() {
        if (direct_ == Direct::Unchecked && internalWinId()) {
            if (directPresentFits(this)) {
                direct_ = Direct::Yes;
            } else {
                direct_ = Direct::No;
                setAttribute(Qt::WA_PaintOnScreen, false);
                update();
            }
        }
        return direct_ == Direct::Yes;
    }

    QPaintEngine* paintEngine() const override {
        return direct_ == Direct::No ? QWidget::paintEngine() : nullptr;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QRect area = event->rect();
        if (direct_ != Direct::No) {
            if (presentsDirectly()) {
                if (window_) {
                    presentDirect(this, window_->screen, area);
                } else {
                    presentDirect(this, QImage(), area);
                }
                ++core().presentCount;
            }
            return;
        }
        QPainter painter(this);
        if (window_) {
            const QImage& image = window_->screen;
            QRect inImage = area.intersected(QRect(QPoint(0, 0), image.size()));
            if (!inImage.isEmpty()) painter.drawImage(inImage.topLeft(), image, inImage);
            QRegion rest = QRegion(area) - QRegion(inImage);
            for (const QRect& r : rest) painter.fillRect(r, Qt::white);
        } else {
            painter.fillRect(area, Qt::white);
        }
        ++core().presentCount;
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (window_ && event->button() == Qt::LeftButton) routeMouse(window_, 0, event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (window_) routeMouse(window_, 1, event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (window_ && event->button() == Qt::LeftButton) routeMouse(window_, 2, event->position().toPoint());
    }

private:
    enum class Direct { No, Unchecked, Yes };
    Direct direct_ = Direct::No;
};

class TopLevelWidget : public QWidget {
public:
    explicit TopLevelWidget(Window* window) : window_(window) {
        client = new ClientWidget(window, this);
        setMouseTracking(true);
    }
    Window* window_;
    ClientWidget* client;
    QMenuBar* bar = nullptr;
    int programmatic = 0;          // > 0 while the layer itself moves or sizes the frame

    int menuHeight() const {
        if (!bar) return 0;
        int h = bar->heightForWidth(std::max(1, width()));
        return h > 0 ? h : bar->sizeHint().height();
    }
    void layoutChildren() {
        int mh = menuHeight();
        if (bar) bar->setGeometry(0, 0, width(), mh);
        client->setGeometry(0, mh, width(), std::max(0, height() - mh));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        layoutChildren();
        if (window_) handleClientResize(window_, programmatic > 0);
    }
    void mouseMoveEvent(QMouseEvent*) override {
        // Only the frame's own strips reach here (the client and the bar take their own).
        if (window_) postSetCursor(window_);
    }
    void moveEvent(QMoveEvent*) override {
        if (!window_ || programmatic > 0) return;
        QPoint origin = client->mapToGlobal(QPoint(0, 0));
        postInternal({window_, msgMove, 0, makeLParam(origin.x(), origin.y())});
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (window_ && !window_->destroying) postInternal({window_, msgClose, 0, 0});
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (!window_ || event->type() != QEvent::WindowStateChange) return;
        bool iconic = isMinimized();
        bool maximized = isMaximized();
        if (iconic == window_->iconic && maximized == window_->maximized) return;
        window_->iconic = iconic;
        window_->maximized = maximized;
        if (programmatic > 0) return;
        unsigned kind = iconic ? sizeMinimized : maximized ? sizeMaximized : sizeRestored;
        QSize size = iconic ? QSize(0, 0) : client->size();
        postInternal({window_, msgSize, kind, makeLParam(size.width(), size.height())});
    }
};

namespace {

ClassRecord* buttonClass = nullptr;
unsigned long nextSerial = 1;

struct ProgrammaticChange {
    explicit ProgrammaticChange(TopLevelWidget* frame) : frame_(frame) { ++frame_->programmatic; }
    ~ProgrammaticChange() { --frame_->programmatic; }
    TopLevelWidget* frame_;
};

Rect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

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

void drawButton(Window* button, unsigned action) {
    if (!isShowing(button) || !isLiveWindow(button->parent)) return;
    DcHandle dc = getDc(button);
    if (!dc) return;
    DrawItemInfo info;
    info.controlType = odtButton;
    info.controlId = button->controlId;
    info.itemAction = action;
    info.itemState = (button->buttonPressed ? odsSelected : 0u) | (button->enabled ? 0u : odsDisabled);
    info.item = button;
    info.dc = dc;
    info.itemRect = {0, 0, button->rect.width(), button->rect.height()};
    if ((button->style & 0xFu) == bsOwnerDraw) {
        callWindowProcedure(button->parent, {button->parent, msgDrawItem,
                                             static_cast<std::uintptr_t>(button->controlId),
                                             reinterpret_cast<std::intptr_t>(&info)});
    } else if (QPainter* painter = dc->activePainter()) {
        // A plain push button: a raised grey face with its caption.
        QRect r(0, 0, button->rect.width(), button->rect.height());
        painter->fillRect(r, QColor(192, 192, 192));
        painter->setPen(button->buttonPressed ? QColor(128, 128, 128) : QColor(255, 255, 255));
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(button->buttonPressed ? QColor(255, 255, 255) : QColor(0, 0, 0));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->setPen(button->enabled ? Qt::black : QColor(128, 128, 128));
        painter->drawText(r, Qt::AlignCenter, QString::fromLatin1(button->title.c_str()));
        dc->markDirty(r);
    }
    releaseDc(button, dc);
}

}  // namespace

namespace {
// The pointer over a top-level's menu bar, or over its frame outside the client widget, is
// over the window's non-client area: the window gets set-cursor messages there too, as the
// program's hint routine expects (it erases its hint when the cursor leaves the buttons).
class NonClientCursorWatch : public QObject {
public:
    NonClientCursorWatch(Window* window, QObject* parent) : QObject(parent), window_(window) {}
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
            if (isLiveWindow(window_)) postSetCursor(window_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    Window* window_;
};
}  // namespace

void postSetCursor(Window* target) {
    const auto& posted = core().posted;
    if (!posted.empty() && posted.back().id == msgSetCursor && posted.back().window == target) return;
    postInternal({target, msgSetCursor, reinterpret_cast<std::uintptr_t>(target), 0});
}

void setFrameMenuBar(Window* topLevel, QMenuBar* bar) {
    if (!topLevel->frame) return;
    if (bar && bar != topLevel->frame->bar) {
        auto* watch = new NonClientCursorWatch(topLevel, bar);
        bar->installEventFilter(watch);
        if (QWidget* corner = bar->cornerWidget(Qt::TopRightCorner)) corner->installEventFilter(watch);
    }
    topLevel->frame->bar = bar;
    ProgrammaticChange change(topLevel->frame);
    topLevel->frame->layoutChildren();
    if (bar) bar->show();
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

QWidget* widgetOf(WindowHandle window) {
    if (!isLiveWindow(window)) return nullptr;
    if (window->kind == WindowKind::TopLevel) return window->frame;
    if (window->kind == WindowKind::Wrapped) return window->widget.data();
    return nullptr;
}

QWidget* ownerWidgetOf(WindowHandle window) {
    if (!isLiveWindow(window)) return nullptr;
    Window* top = topLevelOf(window);
    QWidget* widget = widgetOf(top);
    return widget ? widget->window() : nullptr;
}

Window* wrapWidget(QWidget* widget, Window* parent, int controlId, const char* className,
                   WindowProc procedure) {
    if (!widget) return nullptr;
    auto* window = new Window;
    window->kind = WindowKind::Wrapped;
    window->widget = widget;
    window->className = className ? className : "";
    window->procedure = procedure;
    window->controlId = controlId;
    window->parent = isLiveWindow(parent) ? parent : nullptr;
    window->visible = widget->isVisible();
    window->enabled = widget->isEnabled();
    window->title = widget->windowTitle().toStdString();
    window->serial = nextSerial++;
    if (window->parent) {
        window->instance = window->parent->instance;
        window->parent->children.push_back(window);
    }
    core().live.insert(window);
    unsigned long serial = window->serial;
    QObject::connect(widget, &QObject::destroyed, [window, serial]() {
        if (isLiveWindow(window) && window->serial == serial) releaseWrappedWindow(window);
    });
    return window;
}

void releaseWrappedWindow(Window* window) {
    if (!isLiveWindow(window) || window->kind != WindowKind::Wrapped) return;
    std::vector<Window*> children = window->children;
    for (Window* child : children) {
        if (child->kind == WindowKind::Wrapped) releaseWrappedWindow(child);
        else destroyWindow(child);
    }
    if (window->parent) {
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    core().live.erase(window);
    ++core().liveGeneration;
    removeMessagesFor(window);
    if (core().captureButton == window) core().captureButton = nullptr;
    delete window;
}

// ---------------------------------------------------------------------------------------------
// The client image follows the client widget's size.
void applyScreenSize(Window* window, const QSize& size) {
    if (window->screen.size() == size) return;
    forgetImage(&window->screen);
    QImage grown = createScreenImage(QSize(std::max(0, size.width()), std::max(0, size.height())));
    grown.fill(Qt::white);
    if (!window->screen.isNull() && !grown.isNull()) {
        QPainter painter(&grown);
        painter.drawImage(0, 0, window->screen);
    }
    window->screen = std::move(grown);
    ++core().pixelGeneration;
    window->dirty = QRect(QPoint(0, 0), size);
}

bool presentClientDirectly(Window* window, const QRect& area) {
    auto* client = static_cast<ClientWidget*>(window->client);
    if (!client || !client->presentsDirectly()) return false;
    presentDirect(client, window->screen, area);
    ++core().presentCount;
    return true;
}

void handleClientResize(Window* window, bool sendNow) {
    if (window->kind != WindowKind::TopLevel || window->destroying) return;
    QSize size = window->client->size();
    QSize old = window->screen.size();
    // While a command runs, the program goes on drawing into the area it laid out and takes
    // its picture of it at the end: a resize by the user may grow the image, but shrinks it
    // only when the command is over (applyDeferredShrinks), before the queued size message.
    const bool wasPending = window->shrinkPending;
    const QSize imageSize = !sendNow && commandRunning() ? size.expandedTo(old) : size;
    window->shrinkPending = imageSize != size;
    if (size == old && !wasPending) return;
    if (imageSize != old) {
        applyScreenSize(window, imageSize);
        unsigned redraw = window->windowClass ? window->windowClass->info.style : 0u;
        bool whole = ((redraw & csHRedraw) && imageSize.width() != old.width()) ||
                     ((redraw & csVRedraw) && imageSize.height() != old.height());
        QRegion area = whole ? QRegion(0, 0, imageSize.width(), imageSize.height())
                             : QRegion(0, 0, imageSize.width(), imageSize.height()) -
                                   QRegion(0, 0, old.width(), old.height());
        if (window->visible) invalidateRegion(window, area, true);
    }
    if (window->iconic) return;
    unsigned kind = window->maximized ? sizeMaximized : sizeRestored;
    Message message{window, msgSize, kind, makeLParam(size.width(), size.height())};
    if (sendNow) {
        window->sizeNotified = true;
        callWindowProcedure(window, message);
    } else {
        // Only the latest size matters to the program.
        auto& queue = core().posted;
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [window](const Message& m) { return m.window == window && m.id == msgSize; }),
                    queue.end());
        postInternal(message);
    }
}

void applyDeferredShrinks() {
    for (Window* window : core().topLevels) {
        if (!window->shrinkPending || window->destroying) continue;
        window->shrinkPending = false;
        const QSize size = window->client->size();
        applyScreenSize(window, size);
        if (window->visible) invalidateRegion(window, QRegion(0, 0, size.width(), size.height()), true);
    }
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
    window->serial = nextSerial++;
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
        window->kind = WindowKind::TopLevel;
        window->parent = isLiveWindow(parent) ? parent : nullptr;
        auto* frame = new TopLevelWidget(window);
        window->frame = frame;
        window->client = frame->client;
        window->widget = frame;
        frame->setWindowTitle(QString::fromLatin1(window->title.c_str()));
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        state.live.insert(window);
        state.topLevels.push_back(window);
        const MenuTemplate* menu = menuOrId ? reinterpret_cast<const MenuTemplate*>(menuOrId)
                                            : findMenuTemplate(window->instance, record->info.menuName);
        if (menu) applyMenu(window, menu);
        if (!record->iconName.empty() && window->instance) {
            for (std::size_t i = 0; i < window->instance->fileCount; ++i) {
                const ResourceFile& file = window->instance->files[i];
                if (strcasecmp(file.name, record->iconName.c_str()) != 0) continue;
                QImage icon = QImage::fromData(file.bytes, static_cast<int>(file.size));
                if (!icon.isNull()) frame->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
            }
        }
        {
            ProgrammaticChange change(frame);
            frame->move(x, y);
            frame->resize(std::max(1, width), std::max(1, height));
            frame->layoutChildren();
            window->requestedFrame = QSize(std::max(1, width), std::max(1, height));
        }
        applyScreenSize(window, window->client->size());
        window->dirty = QRect();
        if (state.currentCursor) window->client->setCursor(QCursor(state.currentCursor->shape));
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
    if (window->kind == WindowKind::TopLevel) {
        state.topLevels.erase(std::remove(state.topLevels.begin(), state.topLevels.end(), window),
                              state.topLevels.end());
        destroyMenu(window);
        forgetImage(&window->screen);
        if (window->frame) {
            window->frame->window_ = nullptr;
            static_cast<ClientWidget*>(window->frame->client)->window_ = nullptr;
            window->frame->deleteLater();
        }
    }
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
    if (window->kind == WindowKind::Child) {
        window->visible = showCommand != swHide;
        if (window->visible && !wasVisible) {
            if (!window->sizeNotified) sendSizeAndMove(window);
            if (!isLiveWindow(window)) return wasVisible;
            invalidateRegion(window, QRegion(clientRectOf(window)), true);
        } else if (!window->visible && wasVisible && isShowing(window->parent)) {
            invalidateRegion(window->parent, QRegion(window->rect), true);
        }
        return wasVisible;
    }
    TopLevelWidget* frame = window->frame;
    bool firstShow = !window->sizeNotified;
    bool wasIconic = window->iconic;
    bool wasMaximized = window->maximized;
    {
        ProgrammaticChange change(frame);
        switch (showCommand) {
        case swHide:
            frame->hide();
            break;
        case swShowMinimized:
        case swMinimize:
            window->iconic = true;
            frame->showMinimized();
            break;
        case swShowMaximized:
            window->iconic = false;
            window->maximized = true;
            frame->showMaximized();
            break;
        case swRestore:
        case swShowNormal:
            window->iconic = false;
            window->maximized = false;
            frame->showNormal();
            break;
        default:
            if (window->iconic) {
                window->iconic = false;
                frame->showNormal();
            } else {
                frame->show();
            }
            break;
        }
        // Once shown, the border the platform puts around the widget is known: the frame keeps
        // the size the program asked for.
        QSize extra = frame->frameGeometry().size() - frame->geometry().size();
        if (window->requestedFrame.isValid() && !extra.isNull() && !window->iconic && !window->maximized) {
            frame->resize((window->requestedFrame - extra).expandedTo(QSize(1, 1)));
            window->requestedFrame = QSize();
        }
        frame->layoutChildren();
    }
    window->visible = showCommand != swHide;
    handleClientResize(window, true);
    if (!isLiveWindow(window)) return wasVisible;
    if (window->sizeNotified && (window->iconic != wasIconic || window->maximized != wasMaximized)) {
        // Minimised, maximised or restored by the program: the size message says which.
        unsigned kind = window->iconic ? sizeMinimized : window->maximized ? sizeMaximized : sizeRestored;
        QSize size = window->iconic ? QSize(0, 0) : window->screen.size();
        callWindowProcedure(window, {window, msgSize, kind, makeLParam(size.width(), size.height())});
        if (!isLiveWindow(window)) return wasVisible;
    }
    if (window->visible && !wasVisible) {
        if (!window->sizeNotified) {
            sendSizeAndMove(window);
        } else if (firstShow) {
            // The size went out while the frame settled; the first position still has to.
            QPoint origin = clientOriginOnScreen(window);
            callWindowProcedure(window, {window, msgMove, 0, makeLParam(origin.x(), origin.y())});
        }
        if (!isLiveWindow(window)) return wasVisible;
        invalidateRegion(window, QRegion(clientRectOf(window)), true);
        window->dirty = QRect(QPoint(0, 0), window->screen.size());
    }
    return wasVisible;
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
    if (window->kind == WindowKind::TopLevel) {
        TopLevelWidget* frame = window->frame;
        QPoint oldOrigin = clientOriginOnScreen(window);
        {
            ProgrammaticChange change(frame);
            if (move) frame->move(x, y);
            if (size) {
                // The requested size includes the frame the window manager draws, once known.
                QSize extra = frame->frameGeometry().size() - frame->geometry().size();
                frame->resize(std::max(1, width - extra.width()), std::max(1, height - extra.height()));
                window->requestedFrame = extra.isNull() ? QSize(std::max(1, width), std::max(1, height)) : QSize();
            }
            frame->layoutChildren();
        }
        handleClientResize(window, true);
        if (!isLiveWindow(window)) return true;
        QPoint origin = clientOriginOnScreen(window);
        if (move && origin != oldOrigin) {
            callWindowProcedure(window, {window, msgMove, 0, makeLParam(origin.x(), origin.y())});
        }
        return true;
    }
    QRect old = window->rect;
    QRect next(move ? QPoint(x, y) : old.topLeft(), size ? QSize(width, height) : old.size());
    if (next == old && window->sizeNotified) return true;
    window->rect = next;
    bool showing = isShowing(window);
    if (showing && window->parent) invalidateRegion(window->parent, QRegion(old) - QRegion(next), true);
    if (showing && next.size() != old.size()) {
        unsigned redraw = window->windowClass ? window->windowClass->info.style : 0u;
        bool whole = ((redraw & csHRedraw) && next.width() != old.width()) ||
                     ((redraw & csVRedraw) && next.height() != old.height());
        QRegion area = whole ? QRegion(0, 0, next.width(), next.height())
                             : QRegion(0, 0, next.width(), next.height()) - QRegion(0, 0, old.width(), old.height());
        invalidateRegion(window, area, true);
    } else if (showing && next.topLeft() != old.topLeft()) {
        invalidateRegion(window, QRegion(clientRectOf(window)), true);
    }
    window->sizeNotified = true;
    if (next.size() != old.size()) {
        callWindowProcedure(window, {window, msgSize, sizeRestored, makeLParam(next.width(), next.height())});
    }
    if (isLiveWindow(window) && next.topLeft() != old.topLeft()) {
        callWindowProcedure(window, {window, msgMove, 0, makeLParam(next.x(), next.y())});
    }
    return true;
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

// ---------------------------------------------------------------------------------------------
// Mouse input for the children of a top-level's image (buttons) and the cursor messages.
void routeMouse(Window* topLevel, int kind, const QPoint& pos) {
    CoreState& state = core();
    Window* target = topLevel;
    QPoint local = pos;
    for (bool descended = true; descended;) {
        descended = false;
        for (auto it = target->children.rbegin(); it != target->children.rend(); ++it) {
            Window* child = *it;
            if (child->kind == WindowKind::Child && child->visible && child->rect.contains(local)) {
                local -= child->rect.topLeft();
                target = child;
                descended = true;
                break;
            }
        }
    }
    Window* capture = isLiveWindow(state.captureButton) ? state.captureButton : nullptr;
    auto localTo = [&](Window* w) { return pos - originInTopLevel(w); };
    if (kind == 0) {
        if (isButton(target) && target->enabled) {
            state.captureButton = target;
            QPoint p = localTo(target);
            postInternal({target, msgLayerMouseDown, 0, makeLParam(p.x(), p.y())});
        }
    } else if (kind == 1) {
        if (capture) {
            QPoint p = localTo(capture);
            postInternal({capture, msgLayerMouseMove, 0, makeLParam(p.x() & 0xFFFF, p.y() & 0xFFFF)});
        }
        postSetCursor(target);
    } else if (capture) {
        QPoint p = localTo(capture);
        postInternal({capture, msgLayerMouseUp, 0, makeLParam(p.x() & 0xFFFF, p.y() & 0xFFFF)});
        state.captureButton = nullptr;
    }
}

std::intptr_t buttonProc(WindowHandle window, const Message& message) {
    auto pointOf = [&]() {
        return QPoint(static_cast<std::int16_t>(loWord(static_cast<std::uintptr_t>(message.lParam))),
                      static_cast<std::int16_t>(hiWord(static_cast<std::uintptr_t>(message.lParam))));
    };
    switch (message.id) {
    case msgPaint: {
        PaintInfo paint;
        if (beginPaint(window, paint)) endPaint(window, paint);
        drawButton(window, odaDrawEntire);
        return 0;
    }
    case msgLayerMouseDown:
        if (!window->enabled) return 0;
        window->buttonTracking = true;
        window->buttonPressed = true;
        drawButton(window, odaSelect);
        return 0;
    case msgLayerMouseMove: {
        if (!window->buttonTracking) return 0;
        bool inside = clientRectOf(window).contains(pointOf());
        if (inside != window->buttonPressed) {
            window->buttonPressed = inside;
            drawButton(window, odaSelect);
        }
        return 0;
    }
    case msgLayerMouseUp: {
        if (!window->buttonTracking) return 0;
        window->buttonTracking = false;
        bool clicked = window->buttonPressed && clientRectOf(window).contains(pointOf());
        if (window->buttonPressed) {
            window->buttonPressed = false;
            drawButton(window, odaSelect);
        }
        if (clicked && isLiveWindow(window) && isLiveWindow(window->parent)) {
            callWindowProcedure(window->parent,
                                {window->parent, msgCommand, makeWParam(window->controlId, bnClicked),
                                 reinterpret_cast<std::intptr_t>(window)});
        }
        return 0;
    }
    default:
        return defWindowProc(window, message);
    }
}

}  // namespace platform
