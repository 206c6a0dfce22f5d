#include "panerowwidget.h"

#include "elidedlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <widgets/appfonts.h>

namespace {

void setForeground(QWidget *widget, const QColor &colour)
{
    // A sheet rather than the palette: the row's palette changes under the pointer.
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexRgb)));
}

} // namespace

PaneRowWidget::PaneRowWidget(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(8);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_Hover);
}

QLabel *PaneRowWidget::addGlyph(const PaneGlyph &glyph, const QColor &colour,
                                const QString &toolTip, int stretch)
{
    QLabel *label = addEmptyGlyph(toolTip, stretch);
    label->setText(glyph.text());
    label->setFont(AppFonts::iconFont(glyph.style, glyphSize));
    setForeground(label, colour);
    return label;
}

QLabel *PaneRowWidget::addEmptyGlyph(const QString &toolTip, int stretch)
{
    auto *label = new QLabel(this);
    if (stretch == 0) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(glyphSize + 8);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    label->setToolTip(toolTip);
    m_layout->addWidget(label, stretch);
    return label;
}

ElidedLabel *PaneRowWidget::addText(const QString &text, int stretch, const QColor &colour,
                                    bool bold)
{
    auto *label = new ElidedLabel(text, this);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    setForeground(label, colour);
    m_layout->addWidget(label, stretch);
    return label;
}

void PaneRowWidget::addWidget(QWidget *widget, int stretch)
{
    m_layout->addWidget(widget, stretch);
}

void PaneRowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_secondaryDown = true;
        m_pressPosition = event->globalPosition().toPoint();
        emit secondaryPressed();
    }
    event->accept();
}

void PaneRowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_secondaryDown) {
        m_secondaryDown = false;
        emit contextMenuRequested(m_pressPosition);
    } else if (event->button() == Qt::LeftButton && m_tappable && rect().contains(event->pos())) {
        emit tapped();
    }
    event->accept();
}

void PaneRowWidget::enterEvent(QEnterEvent *event)
{
    setBackgroundRole(QPalette::AlternateBase);
    QWidget::enterEvent(event);
}

void PaneRowWidget::leaveEvent(QEvent *event)
{
    setBackgroundRole(QPalette::Base);
    QWidget::leaveEvent(event);
}
