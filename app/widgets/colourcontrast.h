#pragma once

#include <QColor>

/// Contrast between a text colour and its background as readers need it: the relative
/// luminance of sRGB colours and their ratio, from 1 (the same) to 21 (black on white).
namespace ColourContrast {

/// Normal text needs this ratio against its background; large text (18 pt, or 14 pt bold) and
/// the parts of controls that must be seen need largeText.
constexpr qreal normalText = 4.5;
constexpr qreal largeText = 3.0;

qreal luminance(const QColor &colour);
qreal ratio(const QColor &first, const QColor &second);
/// colour itself when it reaches minimum against background, else the nearest colour of the same
/// hue, darker or lighter (whichever direction can reach it), that does.
QColor readableOn(const QColor &colour, const QColor &background, qreal minimum = normalText);

} // namespace ColourContrast
