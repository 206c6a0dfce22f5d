#include "colourcontrast.h"

#include <cmath>

namespace ColourContrast {

namespace {

qreal linear(qreal channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Mixes colour toward target by t (0 keeps colour); in sRGB, which keeps the hue of a
// darkening toward black or a lightening toward white.
QColor mixed(const QColor &colour, const QColor &target, qreal t)
{
    return QColor::fromRgbF(float(colour.redF() + (target.redF() - colour.redF()) * t),
                            float(colour.greenF() + (target.greenF() - colour.greenF()) * t),
                            float(colour.blueF() + (target.blueF() - colour.blueF()) * t));
}

} // namespace

qreal luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

qreal ratio(const QColor &first, const QColor &second)
{
    const qreal a = luminance(first), b = luminance(second);
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

QColor readableOn(const QColor &colour, const QColor &background, qreal minimum)
{
    if (ratio(colour, background) >= minimum)
        return colour;
    // Away from the background: darker on a light one, lighter on a dark one.
    const QColor target = ratio(Qt::black, background) >= ratio(Qt::white, background)
                              ? QColor(Qt::black)
                              : QColor(Qt::white);
    qreal low = 0, high = 1;
    for (int step = 0; step < 20; ++step) {
        const qreal middle = (low + high) / 2;
        if (ratio(mixed(colour, target, middle), background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    return mixed(colour, target, high);
}

} // namespace ColourContrast
