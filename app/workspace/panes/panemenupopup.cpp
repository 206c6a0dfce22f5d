#include "panemenupopup.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <shell/errorboundary.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

namespace {

QIcon glyphIcon(const PaneGlyph &glyph)
{
    constexpr int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(AppFonts::iconFont(glyph.style, 24));
    painter.setPen(BrandColours::purple());
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph.text());
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QMenu *PaneMenuPopup::build(const PaneMenu &items, QWidget *parent,
                            std::function<void(const QString &value)> chosen)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PaneMenuItem &item : items) {
        if (item.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(glyphIcon(item.icon), item.label);
        action->setData(item.value);
        action->setEnabled(item.enabled);
    }
    QObject::connect(menu, &QMenu::triggered, menu,
                     ErrorBoundary::guard(QStringLiteral("pane menu"),
                                          [chosen = std::move(chosen)](QAction *action) {
                                              if (action->isEnabled() && chosen)
                                                  chosen(action->data().toString());
                                          }));
    return menu;
}

QMenu *PaneMenuPopup::open(const PaneMenu &items, const QPoint &globalPosition, QWidget *parent,
                           std::function<void(const QString &value)> chosen)
{
    QMenu *menu = build(items, parent, std::move(chosen));
    menu->popup(globalPosition);
    return menu;
}
