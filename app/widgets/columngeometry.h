#pragma once

#include <QList>

class QHBoxLayout;
class QWidget;

/// The columns of a list's rows, shared with the header above the list so that each title
/// stands over its column at every width: the row's side margins and spacing, a fixed leading
/// place (the row's icon), columns of relative widths and a fixed trailing place.
struct ColumnGeometry
{
    int margin = 0;
    int spacing = 0;
    int leading = 0;
    QList<int> stretches;
    int trailing = 0;

    /// Gives layout the margins and spacing (top and bottom margins as given).
    void applyMargins(QHBoxLayout *layout, int vertical = 0) const;
    /// Fills layout with leadingWidget, the column widgets with their stretches and
    /// trailingWidget, the two ends at their fixed widths (a gap of that width for nullptr).
    void fill(QHBoxLayout *layout, QWidget *leadingWidget, const QList<QWidget *> &columns,
              QWidget *trailingWidget) const;
};
