// Wrapped windows: an existing Qt widget (a dialog, or one of its controls) given a window
// handle, and the Qt widget behind a handle.
#include "platform/window_widgets.h"

#include <algorithm>

namespace platform {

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
    window->serial = nextWindowSerial();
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

}  // namespace platform
