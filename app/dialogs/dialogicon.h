#pragma once

#include <QColor>
#include <widgets/appfonts.h>

/// A glyph of the icon font with its style, colour and size, as shown in a dialog's title row.
struct DialogIcon
{
    char32_t codePoint = 0;
    AppFonts::IconStyle style = AppFonts::IconStyle::Solid;
    QColor colour;
    int size = 18;

    /// Circled check mark, regular, brand purple: after a success.
    static DialogIcon success();
    /// Circled cross, regular, red: after a failure.
    static DialogIcon failure();
    /// The letter i, solid, brand purple: every confirmation.
    static DialogIcon question();
    /// Pencil, solid, brand purple: the two input dialogs.
    static DialogIcon input();

    friend bool operator==(const DialogIcon &, const DialogIcon &) = default;
};
