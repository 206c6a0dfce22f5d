/*
 * Draws a checkable switch sized by a scale factor. The fixed size follows sizeHint, and painting
 * reads isChecked() for both the colour and the knob's side.
 */
#include "toggleswitch.h"

#include <QPainter>
#include <widgets/brandcolours.h>

ToggleSwitch::ToggleSwitch(qreal scale, QWidget *parent)
    : QAbstractButton(parent)
    , m_scale(scale)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(qRound(40 * m_scale), qRound(22 * m_scale));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? BrandColours::accentGreen() : BrandColours::cancelGrey());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    // At scale 1 the track is 38 x 20 from (1,1) and the knob is 16 across, placed at x 21 when on
    // and x 3 when off.
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
