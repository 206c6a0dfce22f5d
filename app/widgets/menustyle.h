#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <widgets/appfonts.h>

class QMenu;

/// The one look of every context menu: a lavender card, black labels, grey disabled ones, the
/// item under the pointer or the keyboard in brand purple with accent green, thin grey
/// dividers, icons in purple (accent green on the highlighted item).
namespace MenuStyle {

QColor text();
QColor background();
QColor disabledText();
QColor selectedText();
QColor selectedBackground();

/// The style sheet of a menu.
QString styleSheet();
/// Gives menu the look.
void apply(QMenu *menu);
/// An item's icon from one glyph of the icon font, with the highlighted item's colour.
QIcon icon(char32_t codePoint, AppFonts::IconStyle style);

} // namespace MenuStyle
