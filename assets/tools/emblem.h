#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

/// The application's emblem: a document sheet with a folded corner carrying a check mark,
/// the sign of a document exchanged and confirmed.
class Emblem
{
public:
    struct Colours
    {
        QColor sheet;
        QColor fold;
        QColor mark;
        QColor badge; // invalid or transparent for none
    };

    /// Draws the emblem filling bounds (a square).
    static void paint(QPainter &painter, const QRectF &bounds, const Colours &colours);
    /// The emblem as a square image of size pixels, on transparency.
    static QImage render(int size, const Colours &colours);
};
