#include "windowsizing.h"

QSizeF WindowSizing::logicalSize(const QSize &physical, int dpi)
{
    const qreal scale = dpi > 0 ? dpi / 96.0 : 1.0;
    return QSizeF(physical.width() / scale, physical.height() / scale);
}

QSizeF WindowSizing::startSize(const QSizeF &logical)
{
    return logical * 0.9;
}
