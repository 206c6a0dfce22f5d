/*
 * Supplies the colours of the context-menu look and builds from them both a style sheet and
 * per-mode icons, so an item's text and icon change colour together when highlighted or disabled.
 */
#include "menustyle.h"

#include "brandcolours.h"
#include "glyphicon.h"

#include <QMenu>

namespace MenuStyle {

namespace {
constexpr int iconSize = 16;
} // namespace

QColor text()
{
    return Qt::black;
}

QColor background()
{
    return BrandColours::lavender();
}

QColor disabledText()
{
    // Grey, and still dark enough to be read on the lavender.
    return QColor::fromRgba(0xFF595959);
}

QColor selectedText()
{
    return BrandColours::accentGreen();
}

QColor selectedBackground()
{
    return BrandColours::purple();
}

QString styleSheet()
{
    // arg with several arguments fills %1 to %6 in argument order, wherever they stand in the
    // text, so %4 and %5 may come before %3.
    return QStringLiteral("QMenu { background-color: %1; color: %2; }"
                          " QMenu::item:selected { background-color: %4; color: %5; }"
                          " QMenu::item:disabled { color: %3; background-color: %1; }"
                          " QMenu::separator { height: 1px; background: %6; }")
        .arg(background().name(), text().name(), disabledText().name(), selectedBackground().name(),
             selectedText().name(), BrandColours::cancelGrey().name());
}

void apply(QMenu *menu)
{
    menu->setStyleSheet(styleSheet());
}

QIcon icon(char32_t codePoint, AppFonts::IconStyle style)
{
    QIcon icon;
    const auto add = [&](const QColor &colour, QIcon::Mode mode) {
        // Each mode gets its own 16-pixel pixmap, so the icon shows the colour of the item's state
        // instead of one image for all.
        icon.addPixmap(GlyphIcon::pixmap(codePoint, style, colour, iconSize), mode);
    };
    add(BrandColours::purple(), QIcon::Normal);
    add(selectedText(), QIcon::Active);
    add(selectedText(), QIcon::Selected);
    add(disabledText(), QIcon::Disabled);
    return icon;
}

} // namespace MenuStyle
