#include "columngeometry.h"

#include <QHBoxLayout>
#include <QWidget>

void ColumnGeometry::applyMargins(QHBoxLayout *layout, int vertical) const
{
    layout->setContentsMargins(margin, vertical, margin, vertical);
    layout->setSpacing(spacing);
}

namespace {

// A widget rather than a spacer item: a box layout puts no spacing beside a spacer, and the
// rows have widgets in these places.
QWidget *gap()
{
    auto *widget = new QWidget;
    QSizePolicy keep = widget->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(keep);
    return widget;
}

} // namespace

void ColumnGeometry::fill(QHBoxLayout *layout, QWidget *leadingWidget,
                          const QList<QWidget *> &columns, QWidget *trailingWidget) const
{
    const auto place = [layout](QWidget *widget, int width) {
        if (!widget)
            widget = gap();
        widget->setFixedWidth(width);
        layout->addWidget(widget);
    };
    place(leadingWidget, leading);
    for (int index = 0; index < columns.size(); ++index) {
        QWidget *column = columns.at(index);
        column->setSizePolicy(QSizePolicy::Ignored, column->sizePolicy().verticalPolicy());
        layout->addWidget(column, stretches.value(index, 1));
    }
    place(trailingWidget, trailing);
}
