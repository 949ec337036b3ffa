// Child windows, rectangles of their top-level's image (the tool bar and its buttons), and the
// built-in "BUTTON" class: drawing a button, the mouse on the image routed to the button under
// it, and the button's procedure.
#include "platform/core_state.h"

#include <QPainter>

namespace platform {

bool showChildWindow(Window* window, int showCommand) {
    bool wasVisible = window->visible;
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

bool setChildPos(Window* window, int x, int y, int width, int height, bool move, bool size) {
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
