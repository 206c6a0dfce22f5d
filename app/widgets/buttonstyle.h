#pragma once

#include <QColor>
#include <QString>

/// The look of the application's push buttons: a filled, rounded button whose colours lighten
/// under the pointer and darken when pressed, greyed when disabled, with a focus ring when it
/// has the keyboard focus. The ring takes the place of padding, so focus never moves a layout.
namespace ButtonStyle {

QColor focusRing();
QColor disabledText();
QColor disabledBackground();
QColor hovered(const QColor &background);
QColor pressed(const QColor &background);

/// The style sheet of a button filled with background and labelled in text.
QString sheet(const QColor &background, const QColor &text);

} // namespace ButtonStyle
