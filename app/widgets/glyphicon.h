#pragma once

#include "appfonts.h"

#include <QColor>
#include <QIcon>

/// An icon drawn from one glyph of the icon font.
namespace GlyphIcon {
QIcon make(char32_t codePoint, AppFonts::IconStyle style, const QColor &colour, int size);
/// The glyph drawn at twice size, marked for a device pixel ratio of 2.
QPixmap pixmap(char32_t codePoint, AppFonts::IconStyle style, const QColor &colour, int size);

inline constexpr char32_t pen = 0xF303;
inline constexpr char32_t eye = 0xF06E;
inline constexpr char32_t crossedEye = 0xF070;
inline constexpr char32_t lock = 0xF023;
inline constexpr char32_t info = 0xF129;
inline constexpr char32_t backArrow = 0xF060;
} // namespace GlyphIcon
