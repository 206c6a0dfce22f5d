/*
 * Draws a push button whose text is cut to the width it has. The style's size for an empty label
 * gives the width of frame and padding, and what is left is room for the elided text, which only
 * painting uses.
 */
#include "elidingbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

ElidingButton::ElidingButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ElidingButton::chromeWidth() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QSize content(0, fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this).width();
}

QString ElidingButton::shownText() const
{
    const int room = width() - chromeWidth();
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, room));
}

QSize ElidingButton::minimumSizeHint() const
{
    // Room for the ellipsis and a letter or two, so a cut text still says what it does.
    const int least = chromeWidth() + fontMetrics().horizontalAdvance(QStringLiteral("Ab…"));
    // The smaller of the two, so a short text never asks for more than the button's full size.
    return {qMin(least, sizeHint().width()), sizeHint().height()};
}

void ElidingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_PushButton, option);
}
