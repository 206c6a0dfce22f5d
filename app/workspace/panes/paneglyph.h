#pragma once

#include <QString>
#include <widgets/appfonts.h>

/// One glyph of the icon font that a pane row shows: its code point and style.
struct PaneGlyph
{
    char32_t codePoint = 0;
    AppFonts::IconStyle style = AppFonts::IconStyle::Solid;

    static PaneGlyph solid(char32_t codePoint) { return {codePoint, AppFonts::IconStyle::Solid}; }
    static PaneGlyph regular(char32_t codePoint)
    {
        return {codePoint, AppFonts::IconStyle::Regular};
    }

    /// The glyph's text, to be drawn in the icon font of its style.
    QString text() const { return AppFonts::glyph(codePoint); }

    friend bool operator==(const PaneGlyph &, const PaneGlyph &) = default;
};

/// The glyphs the panes share.
namespace PaneGlyphs {
inline PaneGlyph openFolder()
{
    return PaneGlyph::solid(0xF07C);
}
inline PaneGlyph closedFolder()
{
    return PaneGlyph::solid(0xE185);
}
inline PaneGlyph checkMark()
{
    return PaneGlyph::solid(0xF00C);
}
inline PaneGlyph minus()
{
    return PaneGlyph::solid(0xF068);
}
inline PaneGlyph speechBubble()
{
    return PaneGlyph::regular(0xF075);
}
inline PaneGlyph share()
{
    return PaneGlyph::solid(0xF064);
}
inline PaneGlyph paperClip()
{
    return PaneGlyph::solid(0xF0C6);
}
inline PaneGlyph user()
{
    return PaneGlyph::regular(0xF007);
}
inline PaneGlyph solidUser()
{
    return PaneGlyph::solid(0xF007);
}
inline PaneGlyph wasteBin()
{
    return PaneGlyph::regular(0xF2ED);
}
inline PaneGlyph penOnSquare()
{
    return PaneGlyph::regular(0xF044);
}
inline PaneGlyph compareArrows()
{
    return PaneGlyph::solid(0xE13A);
}
inline PaneGlyph archiveFile()
{
    return PaneGlyph::regular(0xF1C6);
}
} // namespace PaneGlyphs
