// The Qt side of a top-level window: the frame widget holding the menu bar and, below it, the
// client widget that presents the window's image. Shared by the layer's window sources only
// (the frame: top_level_window.cpp; the presenting widget: client_widget.cpp).
#pragma once

#include "platform/core_state.h"

#include <QMenuBar>
#include <QWidget>

#include <algorithm>

class QCloseEvent;
class QMouseEvent;
class QMoveEvent;
class QPaintEvent;
class QResizeEvent;

namespace platform {

class ClientWidget : public QWidget {
public:
    ClientWidget(Window* window, QWidget* parent);
    Window* window_;

    // Whether the image goes to the screen through the shared-memory path; checked once the
    // native window exists (its visual must take the image's pixels as they are).
    bool presentsDirectly();

    QPaintEngine* paintEngine() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Direct { No, Unchecked, Yes };
    Direct direct_ = Direct::No;
};

class TopLevelWidget : public QWidget {
public:
    explicit TopLevelWidget(Window* window);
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
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

struct ProgrammaticChange {
    explicit ProgrammaticChange(TopLevelWidget* frame) : frame_(frame) { ++frame_->programmatic; }
    ~ProgrammaticChange() { --frame_->programmatic; }
    TopLevelWidget* frame_;
};

}  // namespace platform
