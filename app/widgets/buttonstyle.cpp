#include "buttonstyle.h"

namespace ButtonStyle {

QColor focusRing()
{
    return QColor::fromRgba(0xFF1C1B1F);
}

QColor disabledText()
{
    return QColor::fromRgba(0xFF5C5A66);
}

QColor disabledBackground()
{
    return QColor::fromRgba(0xFFE0DEE8);
}

QColor hovered(const QColor &background)
{
    return background.lighter(112);
}

QColor pressed(const QColor &background)
{
    return background.darker(115);
}

QString sheet(const QColor &background, const QColor &text)
{
    return QStringLiteral("QPushButton { background-color: %1; color: %2;"
                          " border: 2px solid transparent; border-radius: 8px;"
                          " padding: 6px 16px; }"
                          " QPushButton:hover { background-color: %3; }"
                          " QPushButton:pressed { background-color: %4; }"
                          " QPushButton:disabled { background-color: %5; color: %6; }"
                          " QPushButton:focus { border-color: %7; }")
        .arg(background.name(), text.name(), hovered(background).name(), pressed(background).name(),
             disabledBackground().name(), disabledText().name(), focusRing().name());
}

} // namespace ButtonStyle
