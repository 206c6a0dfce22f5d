/*
 * Draws the emblem into a square from three QPainterPath shapes painted in order: a sheet with
 * rounded corners and a diagonal cut at its top right, a fold filling that cut, and a stroked
 * check mark. An optional badge circle is painted last. Every coordinate is a fraction of the
 * width, so the picture scales with the square; for s = 100 at the origin the sheet spans x 16 to
 * 84 and y 6 to 94, and its cut runs from (60, 6) to (84, 30). render hands paint a transparent,
 * antialiased image of the requested size.
 */
#include "emblem.h"

#include <QPainter>
#include <QPainterPath>

void Emblem::paint(QPainter &painter, const QRectF &bounds, const Colours &colours)
{
    // Only the width is read, so a bounds that is not square is drawn as a square of that width
    // from its top-left corner.
    const qreal s = bounds.width();
    const qreal left = bounds.left() + s * 0.16, right = bounds.left() + s * 0.84;
    const qreal top = bounds.top() + s * 0.06, bottom = bounds.top() + s * 0.94;
    const qreal fold = s * 0.24, radius = s * 0.07;

    QPainterPath sheet;
    sheet.moveTo(left + radius, top);
    sheet.lineTo(right - fold, top);
    // The diagonal cut means the sheet never reaches (right, top), which leaves that corner open
    // for the fold shape.
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom - radius);
    sheet.quadTo(right, bottom, right - radius, bottom);
    sheet.lineTo(left + radius, bottom);
    sheet.quadTo(left, bottom, left, bottom - radius);
    sheet.lineTo(left, top + radius);
    sheet.quadTo(left, top, left + radius, top);
    sheet.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.sheet);
    painter.drawPath(sheet);

    // The fold drops from the start of the cut, rounds its lower-left corner by the same radius as
    // the sheet, and closes back along the diagonal. Because it is painted after the sheet, it
    // covers the sheet's edge there.
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold - radius);
    corner.quadTo(right - fold, top + fold, right - fold + radius, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    painter.setBrush(colours.fold);
    painter.drawPath(corner);

    // The stroke is 11% of the size but never under 1.5: at 32 px it is 3.52, while at 8 px it
    // would be 0.88 and becomes 1.5.
    QPen mark(colours.mark, qMax(1.5, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(bounds.left() + s * 0.32, bounds.top() + s * 0.56);
    check.lineTo(bounds.left() + s * 0.45, bounds.top() + s * 0.70);
    check.lineTo(bounds.left() + s * 0.68, bounds.top() + s * 0.42);
    painter.drawPath(check);

    // The badge's diameter is 36% of the size, and it sits flush with the bounds' bottom-right
    // corner, so it overlaps the sheet's lower right.
    if (colours.badge.isValid() && colours.badge.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.badge);
        const qreal d = s * 0.36;
        painter.drawEllipse(QRectF(bounds.right() - d, bounds.bottom() - d, d, d));
    }
}

QImage Emblem::render(int size, const Colours &colours)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Pixels that no shape covers keep alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, size, size), colours);
    painter.end();
    return image;
}
