#include "apptheme.h"

#include <QWidget>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

SeedColorScheme AppTheme::scheme()
{
    return SeedColorScheme::fromSeed(seed());
}

QPalette AppTheme::palette()
{
    const SeedColorScheme colours = scheme();
    QPalette palette;
    palette.setColor(QPalette::Window, colours.surface);
    palette.setColor(QPalette::WindowText, colours.onSurface);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, colours.surfaceVariant);
    palette.setColor(QPalette::Text, colours.onSurface);
    palette.setColor(QPalette::PlaceholderText, colours.onSurfaceVariant);
    palette.setColor(QPalette::Button, BrandColours::purple());
    palette.setColor(QPalette::ButtonText, BrandColours::accentGreen());
    palette.setColor(QPalette::Highlight, colours.primary);
    palette.setColor(QPalette::HighlightedText, colours.onPrimary);
    palette.setColor(QPalette::ToolTipBase, BrandColours::purple());
    palette.setColor(QPalette::ToolTipText, BrandColours::accentGreen());
    palette.setColor(QPalette::Link, colours.primary);
    palette.setColor(QPalette::Mid, colours.outline);
    palette.setColor(QPalette::Disabled, QPalette::Text, colours.outline);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colours.outline);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colours.surfaceVariant);
    return palette;
}

QString AppTheme::styleSheet()
{
    const SeedColorScheme colours = scheme();
    const QString purple = BrandColours::purple().name();
    const QString green = BrandColours::accentGreen().name();
    return QStringLiteral(
               // The default family comes from the root's font, not from a rule for every
               // widget: such a rule would override the icon font that glyph labels set.
               "QPushButton { background-color: %2; color: %3; border: none;"
               " border-radius: 8px; padding: 8px 18px; font-size: 14px; }"
               " QPushButton:hover { background-color: %4; }"
               " QPushButton:pressed { background-color: %5; }"
               " QPushButton:disabled { background-color: %6; color: %7; }"
               " QWidget#navigationBar { background-color: %8; }"
               " QWidget#navigationBar QLabel, QWidget#navigationBar QToolButton"
               " { color: %3; font-family: \"%1\"; font-size: 9.375pt; background: transparent; }"
               " QToolTip { background-color: %2; color: %3; border: none; padding: 4px; }"
               " QLineEdit, QPlainTextEdit, QTextEdit { selection-background-color: %9; }")
        .arg(AppFonts::regularFamily(), purple, green, BrandColours::purple().lighter(112).name(),
             BrandColours::purple().darker(115).name(), colours.surfaceVariant.name(),
             colours.outline.name(), BrandColours::deepPurple().name(),
             colours.primaryContainer.name());
}

void AppTheme::apply(QWidget *root)
{
    root->setPalette(palette());
    root->setAutoFillBackground(true);
    QFont font = AppFonts::font(AppFonts::defaultFamily(), 14);
    root->setFont(font);
    root->setStyleSheet(styleSheet());
}
