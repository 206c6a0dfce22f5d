#include "glyphicon.h"

#include <QPainter>
#include <QPixmap>

namespace GlyphIcon {

QIcon make(char32_t codePoint, AppFonts::IconStyle style, const QColor &colour, int size)
{
    // Drawn at twice the size so the icon stays sharp on scaled screens.
    const int extent = size * 2;
    QPixmap pixmap(extent, extent);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(AppFonts::iconFont(style, extent));
    painter.setPen(colour);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, AppFonts::glyph(codePoint));
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace GlyphIcon
