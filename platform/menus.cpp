// Menu bars built from menu templates: pop-ups, nested pop-ups, separators and mnemonics, greying
// by command, and the init-menu and menu-select messages while the user works the menu.
#include "platform/core_state.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <strings.h>

namespace platform {

namespace {

constexpr unsigned menuSelectHilite = 0x0080;
constexpr unsigned menuSelectPopup = 0x0010;
constexpr unsigned menuSelectClosed = 0xFFFF;

void menuSelect(Menu* menu, unsigned itemId, unsigned flags, bool closed) {
    Window* owner = menu->owner;
    if (!isLiveWindow(owner)) return;
    Message message{owner, msgMenuSelect, makeWParam(itemId, flags),
                    closed ? 0 : reinterpret_cast<std::intptr_t>(menu)};
    // The user is working the menu: the program is idle in its loop, so deliver at once.
    if (isBusy()) postMessage(owner, message.id, message.wParam, message.lParam);
    else callWindowProcedure(owner, message);
}

void addItems(Menu* menu, QMenu* into, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& item : items) {
        switch (item.kind) {
        case MenuItemKind::Separator:
            into->addSeparator();
            break;
        case MenuItemKind::Popup: {
            QMenu* sub = into->addMenu(QString::fromLatin1(item.text ? item.text : ""));
            menu->popups.push_back(sub);
            sub->menuAction()->setEnabled((item.flags & (mfGrayed | mfDisabled)) == 0);
            QObject::connect(sub->menuAction(), &QAction::hovered, [menu]() {
                menuSelect(menu, 0, menuSelectHilite | menuSelectPopup, false);
            });
            addItems(menu, sub, item.items);
            break;
        }
        case MenuItemKind::Item: {
            QAction* action = into->addAction(QString::fromLatin1(item.text ? item.text : ""));
            action->setEnabled((item.flags & (mfGrayed | mfDisabled)) == 0);
            int id = item.commandId;
            menu->items.push_back({id, action});
            QObject::connect(action, &QAction::hovered, [menu, id]() {
                menuSelect(menu, static_cast<unsigned>(id), menuSelectHilite, false);
            });
            QObject::connect(action, &QAction::triggered, [menu, id]() {
                if (isLiveWindow(menu->owner)) {
                    postMessage(menu->owner, msgCommand, makeWParam(static_cast<unsigned>(id), 0), 0);
                }
            });
            break;
        }
        }
    }
}

}  // namespace

const MenuTemplate* findMenuTemplate(InstanceHandle instance, const char* name) {
    if (!instance || !name || !instance->menus) return nullptr;
    for (std::size_t i = 0; i < instance->menuCount; ++i) {
        const MenuTemplate* menu = instance->menus[i];
        if (menu && menu->name && strcasecmp(menu->name, name) == 0) return menu;
    }
    return nullptr;
}

namespace {

// Menu records whose bar has been handed to deleteLater.
struct RetiredMenu {
    Menu* menu;
    QPointer<QMenuBar> bar;
};

std::vector<RetiredMenu>& retiredMenus() {
    static std::vector<RetiredMenu> records;
    return records;
}

// Frees the records whose bar has gone; at the end of the process, every record (a bar still
// there is deleted first).
void sweepRetiredMenus(bool all) {
    auto& records = retiredMenus();
    for (auto it = records.begin(); it != records.end();) {
        if (it->bar && !all) {
            ++it;
            continue;
        }
        delete it->bar.data();
        delete it->menu;
        it = records.erase(it);
    }
}

}  // namespace

void applyMenu(Window* topLevel, const MenuTemplate* menuTemplate) {
    destroyMenu(topLevel);
    auto* menu = new Menu;
    menu->owner = topLevel;
    auto* bar = new QMenuBar(widgetOf(topLevel));
    bar->setNativeMenuBar(false);
    menu->bar = bar;
    // Right-justified pop-ups go into a second bar in the bar's right corner, so they stand at
    // the far end whatever the style; they come last in the bar's order too.
    std::vector<const MenuItemTemplate*> order;
    for (const MenuItemTemplate& item : menuTemplate->items)
        if (!(item.flags & mfHelp)) order.push_back(&item);
    for (const MenuItemTemplate& item : menuTemplate->items)
        if (item.flags & mfHelp) order.push_back(&item);
    for (const MenuItemTemplate* item : order) {
        QMenuBar* target = bar;
        if ((item->flags & mfHelp) && item->kind == MenuItemKind::Popup) {
            if (!menu->helpBar) {
                menu->helpBar = new QMenuBar(bar);
                menu->helpBar->setNativeMenuBar(false);
                bar->setCornerWidget(menu->helpBar, Qt::TopRightCorner);
            }
            target = menu->helpBar;
        }
        if (item->kind == MenuItemKind::Popup) {
            QMenu* popup = target->addMenu(QString::fromLatin1(item->text ? item->text : ""));
            menu->popups.push_back(popup);
            popup->menuAction()->setEnabled((item->flags & (mfGrayed | mfDisabled)) == 0);
            // Greying is decided by the program when a menu is about to open.
            QObject::connect(popup, &QMenu::aboutToShow, [menu]() {
                if (isLiveWindow(menu->owner) && !isBusy()) {
                    callWindowProcedure(menu->owner, {menu->owner, msgInitMenu,
                                                      reinterpret_cast<std::uintptr_t>(menu), 0});
                }
            });
            QObject::connect(popup->menuAction(), &QAction::hovered, [menu]() {
                menuSelect(menu, 0, menuSelectHilite | menuSelectPopup, false);
            });
            QObject::connect(popup, &QMenu::aboutToHide, [menu]() {
                menuSelect(menu, 0, menuSelectClosed, true);
            });
            addItems(menu, popup, item->items);
        } else if (item->kind == MenuItemKind::Item) {
            QAction* action = bar->addAction(QString::fromLatin1(item->text ? item->text : ""));
            int id = item->commandId;
            menu->items.push_back({id, action});
            QObject::connect(action, &QAction::triggered, [menu, id]() {
                if (isLiveWindow(menu->owner)) {
                    postMessage(menu->owner, msgCommand, makeWParam(static_cast<unsigned>(id), 0), 0);
                }
            });
        } else {
            bar->addSeparator();
        }
    }
    topLevel->menu = menu;
    setFrameMenuBar(topLevel, bar);
}

void destroyMenu(Window* topLevel) {
    Menu* menu = topLevel->menu;
    if (!menu) return;
    topLevel->menu = nullptr;
    setFrameMenuBar(topLevel, nullptr);
    menu->owner = nullptr;
    menu->items.clear();
    if (menu->bar) menu->bar->deleteLater();
    // The record outlives the bar: signals of the bar's menus may still arrive while the bar
    // is being deleted, and they find no owner. It is freed once the bar is gone.
    sweepRetiredMenus(false);
    retiredMenus().push_back({menu, QPointer<QMenuBar>(menu->bar)});
}

void releaseRetiredMenus() {
    sweepRetiredMenus(true);
}

std::vector<QAction*> Menu::barActions() const {
    std::vector<QAction*> actions;
    if (bar) {
        const QList<QAction*> own = bar->actions();
        actions.assign(own.begin(), own.end());
    }
    if (helpBar) {
        const QList<QAction*> right = helpBar->actions();
        actions.insert(actions.end(), right.begin(), right.end());
    }
    return actions;
}

int enableMenuItem(MenuHandle menu, int commandId, unsigned flags) {
    if (!menu) return -1;
    int previous = -1;
    for (Menu::Item& item : menu->items) {
        if (item.commandId != commandId) continue;
        if (previous < 0) previous = item.action->isEnabled() ? static_cast<int>(mfEnabled)
                                                               : static_cast<int>(mfGrayed);
        item.action->setEnabled((flags & (mfGrayed | mfDisabled)) == 0);
    }
    return previous;
}

bool isMenuItemEnabled(MenuHandle menu, int commandId) {
    if (!menu) return false;
    for (const Menu::Item& item : menu->items) {
        if (item.commandId == commandId) return item.action->isEnabled();
    }
    return false;
}

}  // namespace platform
