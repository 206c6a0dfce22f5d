#pragma once

#include <QString>

class QPushButton;

/// The look shared by the four dialogs and the application's raised buttons.
namespace DialogStyle {
/// Grey with white text: the button that cancels.
void makeCancelling(QPushButton *button);
/// Brand purple with accent green text, corners rounded 8: the button that consents.
void makeConsenting(QPushButton *button);
/// The style sheet of a dialog: lavender background, black body texts.
QString dialogSheet();
} // namespace DialogStyle
