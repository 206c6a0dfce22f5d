/*
 * Builds the style sheets for the shared dialogs and their buttons from the brand colours and the
 * regular font family. Buttons get the common button sheet with a font rule appended. The dialog
 * sheet is keyed to object names that the frame and presenter set: sharedDialog, dialogTitle and
 * fieldError.
 */
#include "dialogstyle.h"

#include <QPushButton>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/colourcontrast.h>

namespace {

QString buttonSheet(const QColor &background, const QColor &text)
{
    // The font rule comes after the common sheet, so with equal selectors it wins and fixes 14px
    // regular text on both button kinds.
    return ButtonStyle::sheet(background, text) +
           QStringLiteral(
               " QPushButton { font-family: \"%1\"; font-size: 14px; font-weight: 400; }")
               .arg(AppFonts::regularFamily());
}

} // namespace

void DialogStyle::makeCancelling(QPushButton *button)
{
    button->setStyleSheet(buttonSheet(BrandColours::cancelGrey(), Qt::white));
    // Enter presses the focused button, as in every dialog; see DialogFrame for the default.
    button->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
}

void DialogStyle::makeConsenting(QPushButton *button)
{
    button->setStyleSheet(buttonSheet(BrandColours::purple(), BrandColours::accentGreen()));
    button->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
}

QString DialogStyle::dialogSheet()
{
    // The error label's colour comes from passing the error red and the lavender background
    // through ColourContrast::readableOn.
    return QStringLiteral("QDialog#sharedDialog { background-color: %1; border-radius: 12px; }"
                          " QLabel { color: black; font-family: \"%2\"; font-size: 14px; }"
                          " QLabel#dialogTitle { color: %3; }"
                          " QLabel#fieldError { color: %4; font-size: 12px; }")
        .arg(BrandColours::lavender().name(), AppFonts::regularFamily(),
             BrandColours::purple().name(),
             ColourContrast::readableOn(BrandColours::errorRed(), BrandColours::lavender()).name());
}
