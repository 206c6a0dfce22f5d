/*
 * Turns one code point of the icon font into a transparent square pixmap in the given colour, and
 * wraps it as an icon.
 */
#include "glyphicon.h"

#include <QPainter>
#include <QPixmap>

namespace GlyphIcon {

QIcon make(char32_t codePoint, AppFonts::IconStyle style, const QColor &colour, int size)
{
    return QIcon(pixmap(codePoint, style, colour, size));
}

QPixmap pixmap(char32_t codePoint, AppFonts::IconStyle style, const QColor &colour, int size)
{
    // Drawn at twice the size so the icon stays sharp on scaled screens.
    const int extent = size * 2;
    QPixmap drawn(extent, extent);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(AppFonts::iconFont(style, extent));
    painter.setPen(colour);
    painter.drawText(drawn.rect(), Qt::AlignCenter, AppFonts::glyph(codePoint));
    painter.end();
    // Ratio 2 makes the pixmap count as size by size logical pixels, e.g. 16 for a 32-pixel image.
    drawn.setDevicePixelRatio(2.0);
    return drawn;
}

} // namespace GlyphIcon
