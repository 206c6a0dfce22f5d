#pragma once

#include "panemenuitem.h"

#include <QPoint>
#include <functional>

class QMenu;
class QWidget;

/// Opens a pane row's context menu without blocking: each item an icon and a label, grey when
/// disabled. Choosing an enabled item runs chosen with its value; dismissing runs nothing.
class PaneMenuPopup
{
public:
    /// The menu (deleted when it closes), already shown at globalPosition.
    static QMenu *open(const PaneMenu &items, const QPoint &globalPosition, QWidget *parent,
                       std::function<void(const QString &value)> chosen);
    /// The menu's widget filled with items, not shown (for open() and for tests).
    static QMenu *build(const PaneMenu &items, QWidget *parent,
                        std::function<void(const QString &value)> chosen);
};
