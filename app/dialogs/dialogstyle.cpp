#include "dialogstyle.h"

#include <QPushButton>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

namespace {

QString buttonSheet(const QColor &background, const QColor &text)
{
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                          " border-radius: 8px; padding: 8px 18px; font-family: \"%3\";"
                          " font-size: 14px; font-weight: 400; }"
                          " QPushButton:hover { background-color: %4; }"
                          " QPushButton:pressed { background-color: %5; }")
        .arg(background.name(), text.name(), AppFonts::regularFamily(),
             background.lighter(112).name(), background.darker(115).name());
}

} // namespace

void DialogStyle::makeCancelling(QPushButton *button)
{
    button->setStyleSheet(buttonSheet(BrandColours::cancelGrey(), Qt::white));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
}

void DialogStyle::makeConsenting(QPushButton *button)
{
    button->setStyleSheet(buttonSheet(BrandColours::purple(), BrandColours::accentGreen()));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
}

QString DialogStyle::dialogSheet()
{
    return QStringLiteral("QDialog#sharedDialog { background-color: %1; border-radius: 12px; }"
                          " QLabel { color: black; font-family: \"%2\"; font-size: 14px; }"
                          " QLabel#dialogTitle { color: %3; }"
                          " QLabel#fieldError { color: %4; font-size: 12px; }")
        .arg(BrandColours::lavender().name(), AppFonts::regularFamily(),
             BrandColours::purple().name(), BrandColours::errorRed().name());
}
