/*
 * Implements one pane row as a horizontal layout of icon labels, eliding text labels and other
 * widgets, placed left to right in the order they are added. The widget paints its own background,
 * switching to the hover colour while the pointer is inside and drawing a frame while it is
 * current. Mouse presses and releases become the tapped, secondaryPressed and contextMenuRequested
 * signals. tap and requestMenu let keyboard handling raise the same signals.
 */
#include "panerowwidget.h"

#include "elidedlabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <widgets/appfonts.h>
#include <widgets/buttonstyle.h>
#include <widgets/colourcontrast.h>

namespace {

void setForeground(QWidget *widget, const QColor &colour)
{
    // The palette, not a style sheet: a sheet's colour would also colour the label's tooltip.
    QPalette palette = widget->palette();
    // WindowText is the role a QLabel draws its text in.
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

PaneRowWidget::PaneRowWidget(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    // The shared margin sits on the left and right, with 4 px above and below.
    m_layout->setContentsMargins(margin, 4, margin, 4);
    m_layout->setSpacing(spacing);
    // WA_Hover makes Qt repaint the row when the pointer enters or leaves, which the hover
    // background relies on.
    setAttribute(Qt::WA_Hover);
}

QColor PaneRowWidget::background()
{
    return Qt::white;
}

QColor PaneRowWidget::hoverBackground()
{
    return QColor::fromRgba(0xFFDFDFEA);
}

QLabel *PaneRowWidget::addGlyph(const PaneGlyph &glyph, const QColor &colour,
                                const QString &toolTip, int stretch)
{
    // A glyph reuses the empty glyph's placement, then adds its text, its style's icon font and
    // its colour.
    QLabel *label = addEmptyGlyph(toolTip, stretch);
    label->setText(glyph.text());
    label->setFont(AppFonts::iconFont(glyph.style, glyphSize));
    setForeground(label, colour);
    return label;
}

QLabel *PaneRowWidget::addEmptyGlyph(const QString &toolTip, int stretch)
{
    auto *label = new QLabel(this);
    // With stretch 0 the label is fixed at glyphSize + 8 = 24 px so glyphs line up across rows.
    // Any other stretch makes it a column sized by the layout.
    if (stretch == 0) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(glyphSize + 8);
    } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Ignored horizontally: the column's width comes from its stretch share alone, not from
        // the glyph's size hint.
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
    // Only the weight changes; the label's own font family and size are kept.
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    // The darker background decides: what reads under the pointer reads everywhere.
    setForeground(label, ColourContrast::readableOn(colour, hoverBackground()));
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
        // The flag lets only a release after a right press on this row open the menu. The menu
        // then appears at the press position, not the release position.
        m_secondaryDown = true;
        m_pressPosition = event->globalPosition().toPoint();
        emit secondaryPressed();
    }
    // Every press is accepted, so none reaches the parent widget.
    event->accept();
}

void PaneRowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_secondaryDown) {
        m_secondaryDown = false;
        emit contextMenuRequested(m_pressPosition);
    } else if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        tap();
    }
    event->accept();
}

void PaneRowWidget::tap()
{
    // A row that is not tappable swallows taps from both the mouse and the keyboard.
    if (m_tappable)
        emit tapped();
}

void PaneRowWidget::requestMenu()
{
    // Emits secondaryPressed first, as a real press would, then asks for the menu at the row's
    // centre in global coordinates.
    emit secondaryPressed();
    emit contextMenuRequested(mapToGlobal(rect().center()));
}

void PaneRowWidget::setCurrent(bool current)
{
    // Returning early on an unchanged value spares a repaint of every row each time the view
    // recomputes the current row.
    if (m_current == current)
        return;
    m_current = current;
    update();
}

void PaneRowWidget::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PaneRowWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void PaneRowWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The hover colour replaces the background while the pointer is inside, and the current frame
    // is drawn over either one.
    painter.fillRect(rect(), m_hovered ? hoverBackground() : background());
    if (m_current) {
        painter.setPen(QPen(ButtonStyle::focusRing(), 2));
        // The 2 px pen is centred on the path, so the 1 px inset keeps the whole frame inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
