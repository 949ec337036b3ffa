// The top-level window: its frame widget (the menu bar above the client widget), the client
// image that follows the client widget's size, and what creating, showing, moving and destroying
// a top-level does to its frame.
#include "platform/window_widgets.h"

#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <strings.h>

namespace platform {

TopLevelWidget::TopLevelWidget(Window* window) : window_(window) {
    client = new ClientWidget(window, this);
    setMouseTracking(true);
}

void TopLevelWidget::resizeEvent(QResizeEvent*) {
    layoutChildren();
    if (window_) handleClientResize(window_, programmatic > 0);
}

void TopLevelWidget::mouseMoveEvent(QMouseEvent*) {
    // Only the frame's own strips reach here (the client and the bar take their own).
    if (window_) postSetCursor(window_);
}

void TopLevelWidget::moveEvent(QMoveEvent*) {
    if (!window_ || programmatic > 0) return;
    QPoint origin = client->mapToGlobal(QPoint(0, 0));
    postInternal({window_, msgMove, 0, makeLParam(origin.x(), origin.y())});
}

void TopLevelWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (window_ && !window_->destroying) postInternal({window_, msgClose, 0, 0});
}

void TopLevelWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!window_ || event->type() != QEvent::WindowStateChange) return;
    bool iconic = isMinimized();
    bool maximized = isMaximized();
    if (iconic == window_->iconic && maximized == window_->maximized) return;
    // Restored from an icon, the client area is painted again, as the desktop shows it anew.
    if (window_->iconic && !iconic && window_->visible) {
        invalidateRegion(window_, QRegion(clientRectOf(window_)), true);
    }
    window_->iconic = iconic;
    window_->maximized = maximized;
    if (programmatic > 0) return;
    unsigned kind = iconic ? sizeMinimized : maximized ? sizeMaximized : sizeRestored;
    QSize size = iconic ? QSize(0, 0) : client->size();
    postInternal({window_, msgSize, kind, makeLParam(size.width(), size.height())});
}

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

void invalidateUncoveredArea(const QRect& covered) {
    const bool positionsKnown = windowPositionsKnown();
    for (Window* window : core().topLevels) {
        if (!window->visible || window->iconic || window->destroying) continue;
        const QRect client(window->client->mapToGlobal(QPoint(0, 0)), window->client->size());
        // Where no position is told, what a dialog covered is not known either: all of it.
        const QRect uncovered = positionsKnown ? covered.intersected(client) : client;
        if (uncovered.isEmpty()) continue;
        invalidateRegion(window, QRegion(uncovered.translated(-client.topLeft())), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Creating, showing, moving and destroying (the kind-neutral parts are windows.cpp's).
void createTopLevelFrame(Window* window, WindowHandle parent, int x, int y, int width, int height,
                         std::intptr_t menuOrId) {
    const ClassRecord* record = window->windowClass;
    CoreState& state = core();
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

void releaseTopLevelFrame(Window* window) {
    CoreState& state = core();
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

bool showTopLevelWindow(Window* window, int showCommand) {
    bool wasVisible = window->visible;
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
    // Restored from an icon by the program: painted again, as when the user restores it.
    if (wasIconic && !window->iconic && window->visible && wasVisible) {
        invalidateRegion(window, QRegion(clientRectOf(window)), true);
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

bool setTopLevelPos(Window* window, int x, int y, int width, int height, bool move, bool size) {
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

}  // namespace platform
