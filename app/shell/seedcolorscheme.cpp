/*
 * Converts colours between sRGB and CIE LCh by way of linear RGB, XYZ and Lab, and builds colour
 * schemes at fixed lightness. tone() first asks fromLch for the requested chroma. When that falls
 * outside sRGB, it bisects chroma between 0 and the request to find the largest value that fits.
 * fromSeed keeps the seed's hue, raises its chroma to a floor, and derives each role through
 * tone().
 */
#include "seedcolorscheme.h"

#include <cmath>

namespace {

// XYZ of the reference white; dividing by these makes white come out at L* 100 with a and b near
// 0.
constexpr qreal refX = 0.95047, refY = 1.0, refZ = 1.08883;

qreal toLinear(qreal channel)
{
    // Undoes the sRGB curve: a straight segment at or below 0.04045, else the 2.4 power; e.g. 0.5
    // becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

qreal fromLinear(qreal channel)
{
    // Inverse of toLinear; its threshold 0.0031308 times 12.92 is 0.04045, so the two pieces meet
    // at the same point; e.g. 0.214 gives back about 0.5.
    return channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1 / 2.4) - 0.055;
}

qreal labF(qreal t)
{
    // Cube root above (6/29)^3 = 216/24389, and below it a straight line with the same value at
    // that point.
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}

qreal labFInverse(qreal t)
{
    // Inverse of labF: the cube above the same threshold, else the inverse of the straight line.
    const qreal cube = t * t * t;
    return cube > 216.0 / 24389.0 ? cube : (116.0 * t - 16.0) / (24389.0 / 27.0);
}

struct Lch
{
    // Lightness L* from 0 to 100, chroma as the length of (a, b), and hue in radians from atan2,
    // from −π to π.
    qreal lightness, chroma, hue;
};

Lch toLch(const QColor &colour)
{
    const qreal r = toLinear(colour.redF()), g = toLinear(colour.greenF()),
                b = toLinear(colour.blueF());
    // Linear RGB to XYZ with the sRGB matrix, each divided by the reference white.
    const qreal x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / refX;
    const qreal y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / refY;
    const qreal z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / refZ;
    const qreal l = 116 * labF(y) - 16, a = 500 * (labF(x) - labF(y)),
                bb = 200 * (labF(y) - labF(z));
    // Chroma and hue are the polar form of (a, b); white gives a and b near 0, so its chroma is
    // near 0.
    return {l, std::hypot(a, bb), std::atan2(bb, a)};
}

// sRGB of an LCh colour, or nothing when it lies outside the gamut.
bool fromLch(const Lch &lch, QColor *out)
{
    // The reverse of toLch: polar to a and b, then Lab to XYZ, linear RGB and sRGB.
    const qreal a = lch.chroma * std::cos(lch.hue), b = lch.chroma * std::sin(lch.hue);
    const qreal fy = (lch.lightness + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const qreal x = labFInverse(fx) * refX, y = labFInverse(fy) * refY, z = labFInverse(fz) * refZ;
    const qreal r = fromLinear(3.2406 * x - 1.5372 * y - 0.4986 * z);
    const qreal g = fromLinear(-0.9689 * x + 1.8758 * y + 0.0415 * z);
    const qreal bl = fromLinear(0.0557 * x - 0.2040 * y + 1.0570 * z);
    // A channel may stray up to 1e-4 past 0 or 1 from rounding and still count as inside; it is
    // then clamped into range.
    constexpr qreal slack = 1e-4;
    if (r < -slack || r > 1 + slack || g < -slack || g > 1 + slack || bl < -slack || bl > 1 + slack)
        return false;
    *out = QColor::fromRgbF(float(qBound(0.0, r, 1.0)), float(qBound(0.0, g, 1.0)),
                            float(qBound(0.0, bl, 1.0)));
    return true;
}

} // namespace

QColor SeedColorScheme::tone(qreal hue, qreal chroma, qreal lightness)
{
    QColor colour;
    // In the bisection, low stays a chroma known to fit and high one known not to.
    qreal low = 0, high = chroma;
    if (fromLch({lightness, chroma, hue}, &colour))
        return colour;
    // Grey at this lightness is the result when no chroma tried in the bisection fits.
    fromLch({lightness, 0, hue}, &colour);
    // 24 halvings narrow the range to chroma/2^24, e.g. under 0.000003 for a chroma of 48.
    for (int step = 0; step < 24; ++step) {
        const qreal middle = (low + high) / 2;
        QColor candidate;
        if (fromLch({lightness, middle, hue}, &candidate)) {
            colour = candidate;
            low = middle;
        } else {
            high = middle;
        }
    }
    return colour;
}

SeedColorScheme SeedColorScheme::fromSeed(const QColor &seed)
{
    const Lch lch = toLch(seed);
    // Chroma is raised to at least 48, so even a nearly grey seed gives coloured primary roles.
    const qreal chroma = qMax(lch.chroma, 48.0);
    SeedColorScheme scheme;
    scheme.primary = tone(lch.hue, chroma, 40);
    // Chroma 0 at lightness 100 is white, whatever the hue.
    scheme.onPrimary = tone(lch.hue, 0, 100);
    scheme.primaryContainer = tone(lch.hue, chroma, 90);
    scheme.onPrimaryContainer = tone(lch.hue, chroma, 10);
    scheme.secondary = tone(lch.hue, 16, 40);
    scheme.secondaryContainer = tone(lch.hue, 16, 90);
    scheme.surface = tone(lch.hue, 4, 98);
    scheme.surfaceVariant = tone(lch.hue, 8, 90);
    scheme.onSurface = tone(lch.hue, 4, 10);
    scheme.onSurfaceVariant = tone(lch.hue, 8, 30);
    scheme.outline = tone(lch.hue, 8, 50);
    scheme.disabledText = tone(lch.hue, 8, 40);
    // The error role does not depend on the seed: a fixed hue of 0.5 radians at chroma 70.
    scheme.error = tone(0.5, 70, 40);
    return scheme;
}
