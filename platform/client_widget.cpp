// The presenting widget of a top-level window: it shows the window's image, through the X
// shared-memory path where the server offers it and through Qt otherwise, and hands the mouse
// on the image to the window's buttons.
#include "platform/window_widgets.h"

#include <QMouseEvent>
#include <QPaintEvent>

namespace platform {

ClientWidget::ClientWidget(Window* window, QWidget* parent) : QWidget(parent), window_(window) {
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

bool ClientWidget::presentsDirectly() {
    // The image holds the client area in the program's own pixels; on a scaled screen (a HiDPI
    // desktop's device pixel ratio) a put request would show it at a fraction of the window
    // while the mouse comes in scaled. Qt's painting scales it to the window instead.
    if (direct_ != Direct::No && !qFuzzyCompare(devicePixelRatioF(), 1.0)) {
        direct_ = Direct::No;
        setAttribute(Qt::WA_PaintOnScreen, false);
        update();
    }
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

QPaintEngine* ClientWidget::paintEngine() const {
    return direct_ == Direct::No ? QWidget::paintEngine() : nullptr;
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    settleQueuedLines();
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

void ClientWidget::mousePressEvent(QMouseEvent* event) {
    if (window_ && event->button() == Qt::LeftButton) routeMouse(window_, 0, event->position().toPoint());
}

void ClientWidget::mouseMoveEvent(QMouseEvent* event) {
    if (window_) routeMouse(window_, 1, event->position().toPoint());
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (window_ && event->button() == Qt::LeftButton) routeMouse(window_, 2, event->position().toPoint());
}

bool presentClientDirectly(Window* window, const QRect& area) {
    settleQueuedLines();
    auto* client = static_cast<ClientWidget*>(window->client);
    if (!client || !client->presentsDirectly()) return false;
    presentDirect(client, window->screen, area);
    ++core().presentCount;
    return true;
}

}  // namespace platform
