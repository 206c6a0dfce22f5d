/*
 * Derives the application's look from one seed colour. scheme() builds a SeedColorScheme from the
 * seed, palette() maps scheme roles and brand colours onto QPalette roles, and styleSheet() joins
 * the button, navigation bar, tooltip, selection and menu rules. apply() sets the palette, a
 * 14-point default font and the sheet on a root widget, which passes them to its descendants only.
 * styleSheetPairs() lists the text and background colours that the sheet draws, with a flag for
 * large text.
 */
#include "apptheme.h"

#include <QWidget>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/formtextfield.h>
#include <widgets/menustyle.h>

SeedColorScheme AppTheme::scheme()
{
    // The scheme is rebuilt from the seed on every call; palette(), styleSheet() and
    // styleSheetPairs() each call this once.
    return SeedColorScheme::fromSeed(seed());
}

QPalette AppTheme::palette()
{
    const SeedColorScheme colours = scheme();
    QPalette palette;
    palette.setColor(QPalette::Window, colours.surface);
    palette.setColor(QPalette::WindowText, colours.onSurface);
    // Base is plain white rather than a scheme colour, so text fields stay white on the surface
    // colour.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, colours.surfaceVariant);
    palette.setColor(QPalette::Text, colours.onSurface);
    palette.setColor(QPalette::PlaceholderText, colours.onSurfaceVariant);
    // The button and tooltip roles use brand purple and green directly, matching the sheet's rules
    // for the same widgets.
    palette.setColor(QPalette::Button, BrandColours::purple());
    palette.setColor(QPalette::ButtonText, BrandColours::accentGreen());
    palette.setColor(QPalette::Highlight, colours.primary);
    palette.setColor(QPalette::HighlightedText, colours.onPrimary);
    palette.setColor(QPalette::ToolTipBase, BrandColours::purple());
    palette.setColor(QPalette::ToolTipText, BrandColours::accentGreen());
    palette.setColor(QPalette::Link, colours.primary);
    palette.setColor(QPalette::Mid, colours.outline);
    // Only these three colours are set for the Disabled group; the earlier setColor calls without
    // a group apply to every group.
    palette.setColor(QPalette::Disabled, QPalette::Text, colours.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colours.disabledText);
    // Disabled button text uses surfaceVariant, not disabledText.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colours.surfaceVariant);
    return palette;
}

QList<AppTheme::ColourPair> AppTheme::styleSheetPairs()
{
    const SeedColorScheme colours = scheme();
    const QColor purple = BrandColours::purple();
    const QColor green = BrandColours::accentGreen();
    // The pairs repeat colours chosen elsewhere: button states from ButtonStyle, menus from
    // MenuStyle, and the short message from the same brand colours as its own sheet. Changing one
    // of those without this list leaves the list out of step. No entry sets largeText, so every
    // pair counts as normal text.
    return {
        {QStringLiteral("raised button"), green, purple},
        {QStringLiteral("raised button under the pointer"), green, ButtonStyle::hovered(purple)},
        {QStringLiteral("raised button pressed"), green, ButtonStyle::pressed(purple)},
        {QStringLiteral("disabled button"), ButtonStyle::disabledText(),
         ButtonStyle::disabledBackground()},
        {QStringLiteral("navigation bar label"), green, BrandColours::deepPurple()},
        {QStringLiteral("tooltip"), green, purple},
        {QStringLiteral("selected text in a field"), colours.onPrimaryContainer,
         colours.primaryContainer},
        {QStringLiteral("menu item"), MenuStyle::text(), MenuStyle::background()},
        {QStringLiteral("highlighted menu item"), MenuStyle::selectedText(),
         MenuStyle::selectedBackground()},
        {QStringLiteral("disabled menu item"), MenuStyle::disabledText(), MenuStyle::background()},
        {QStringLiteral("short message"), green, purple},
        {QStringLiteral("short message action"), BrandColours::actionYellow(), purple},
        {QStringLiteral("dialog and field label"), purple, BrandColours::lavender()},
        {QStringLiteral("validation message"), FormTextField::errorColour(),
         BrandColours::lavender()},
        {QStringLiteral("plan list item"), Qt::black, BrandColours::lavender()},
        {QStringLiteral("current plan list item"), green, purple},
    };
}

QString AppTheme::styleSheet()
{
    // Placeholders follow the order of arg(): %1 regular family, %2 green, %3 deep purple, %4
    // purple, %5 focus ring, %6 and %7 the selection colours. The button sheet comes first and the
    // menu sheet last.
    const SeedColorScheme colours = scheme();
    // The default family comes from the root's font, not from a rule for every widget: such a
    // rule would override the icon font that glyph labels set.
    return ButtonStyle::sheet(BrandColours::purple(), BrandColours::accentGreen()) +
           QStringLiteral(
               " QPushButton { font-size: 14px; }"
               " QComboBox:focus { border: 2px solid %5; }"
               " QWidget#navigationBar { background-color: %3; }"
               " QWidget#navigationBar QLabel, QWidget#navigationBar QToolButton"
               " { color: %2; font-family: \"%1\"; font-size: 9.375pt; background: transparent; }"
               " QToolTip { background-color: %4; color: %2; border: none; padding: 4px; }"
               " QLineEdit, QPlainTextEdit, QTextEdit { selection-background-color: %6;"
               " selection-color: %7; } ")
               .arg(AppFonts::regularFamily(), BrandColours::accentGreen().name(),
                    BrandColours::deepPurple().name(), BrandColours::purple().name(),
                    ButtonStyle::focusRing().name(), colours.primaryContainer.name(),
                    colours.onPrimaryContainer.name()) +
           MenuStyle::styleSheet();
}

void AppTheme::apply(QWidget *root)
{
    root->setPalette(palette());
    // Needed so that the root paints the palette's Window colour.
    root->setAutoFillBackground(true);
    // Default family at 14; the navigation bar's labels take the regular family at 9.375 pt from
    // the sheet instead.
    QFont font = AppFonts::font(AppFonts::defaultFamily(), 14);
    root->setFont(font);
    root->setStyleSheet(styleSheet());
}
