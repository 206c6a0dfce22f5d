/*
 * Builds a pane row's context menu from a PaneMenu list and shows it. build fills a self-deleting
 * QMenu with separators and icon actions that carry each item's value. open shows that menu at a
 * screen position without blocking. A single triggered connection turns the chosen action back
 * into its value for the callback.
 */
#include "panemenupopup.h"

#include <QAction>
#include <QMenu>
#include <widgets/appfonts.h>
#include <widgets/connectguarded.h>
#include <widgets/menustyle.h>

QMenu *PaneMenuPopup::build(const PaneMenu &items, QWidget *parent,
                            std::function<void(const QString &value)> chosen)
{
    auto *menu = new QMenu(parent);
    // The menu deletes itself once it is dismissed or an item is chosen, so the returned pointer
    // must not be kept past that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    MenuStyle::apply(menu);
    for (const PaneMenuItem &item : items) {
        if (item.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction *action =
            menu->addAction(MenuStyle::icon(item.icon.codePoint, item.icon.style), item.label);
        // The value rides on the action's data and is read back as a string in the triggered
        // handler.
        action->setData(item.value);
        action->setEnabled(item.enabled);
    }
    connectGuarded(menu, &QMenu::triggered, menu, [chosen = std::move(chosen)](QAction *action) {
        // An empty std::function is skipped, so a menu built without a callback only closes.
        if (action->isEnabled() && chosen)
            chosen(action->data().toString());
    });
    return menu;
}

QMenu *PaneMenuPopup::open(const PaneMenu &items, const QPoint &globalPosition, QWidget *parent,
                           std::function<void(const QString &value)> chosen)
{
    QMenu *menu = build(items, parent, std::move(chosen));
    menu->popup(globalPosition);
    return menu;
}
