#include "activityindicator.h"

#include "connectguarded.h"

#include <QPainter>
#include <QPen>

ActivityIndicator::ActivityIndicator(int radius, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_colour(colour)
{
    setObjectName(QStringLiteral("activityIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(40);
    connectGuarded(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

QSize ActivityIndicator::sizeHint() const
{
    return {2 * m_radius + 4, 2 * m_radius + 4};
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_colour, 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle(width() / 2.0 - m_radius + 2, height() / 2.0 - m_radius + 2,
                        2.0 * m_radius - 4, 2.0 * m_radius - 4);
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
