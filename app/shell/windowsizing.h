#pragma once

#include <QSize>
#include <QSizeF>

/// The first size of the main window: 0.9 times its size in logical pixels.
class WindowSizing
{
public:
    /// physical divided by the scale dpi / 96.
    static QSizeF logicalSize(const QSize &physical, int dpi);
    /// 0.9 x width by 0.9 x height.
    static QSizeF startSize(const QSizeF &logical);
};
