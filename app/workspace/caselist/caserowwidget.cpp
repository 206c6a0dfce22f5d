/*
 * Builds and draws one case-list row. The constructor asks CaseRowValues for the case's display
 * values and lays out the folder glyph, three eliding text columns and the padlock by the shared
 * column geometry. Hover and the current-row frame are local state that only affect painting.
 * Mouse presses and releases become tapped and secondary signals carrying the row's index, and the
 * row's owner acts on them.
 */
#include "caserowwidget.h"

#include "caserowvalues.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/columngeometry.h>
#include <workspace/state/workscreenstate.h>

namespace {

/// A label that cuts its text with an ellipsis when the column is too narrow.
class ElidingLabel : public QLabel
{
public:
    // The full text is kept aside because every resize replaces the shown text with its elided
    // form. The Ignored horizontal policy lets the layout give the label less than its text needs,
    // down to the ten-pixel minimum.
    ElidingLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Eliding starts from m_full, not from text(), so widening the column brings back
        // characters that were cut earlier.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

QLabel *glyphLabel(char32_t codePoint, const QColor &colour, int size, QWidget *parent)
{
    auto *label = new QLabel(AppFonts::glyph(codePoint), parent);
    label->setFont(AppFonts::iconFont(AppFonts::IconStyle::Solid, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

CaseRowWidget::CaseRowWidget(const QVCase &qvCase, int index, const WorkScreenState &state,
                             QWidget *parent)
    : QWidget(parent)
    , m_case(qvCase)
    , m_index(index)
{
    setObjectName(QStringLiteral("caseRow"));
    setMouseTracking(true);
    const CaseRowValues values = CaseRowValues::of(qvCase, state);
    const ColumnGeometry columns = geometry();
    auto *layout = new QHBoxLayout(this);
    // margin is measured from the pane's edge, which lies listInset outside the row. Subtracting
    // listInset lines the row's contents up with the header's columns.
    layout->setContentsMargins(columns.margin - listInset, 6, columns.margin - listInset, 6);
    layout->setSpacing(columns.spacing);

    // The selected row gets a different folder glyph; the colour only tells the user's own cases
    // from other people's.
    const bool selected = index == state.selection.selectedCaseIndex;
    m_folder =
        glyphLabel(selected ? 0xF07C : 0xE185,
                   values.own ? BrandColours::purple() : BrandColours::othersPurple(), 20, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setToolTip(values.ownerTooltip);

    QFont font =
        AppFonts::font(AppFonts::defaultFamily(), 13, values.unread ? QFont::Bold : QFont::Normal);
    QList<QWidget *> texts;
    for (const QString &text :
         {qvCase.name, CaseRowValues::createdText(qvCase), CaseRowValues::updatedText(qvCase)}) {
        auto *column = new ElidingLabel(text, this);
        column->setFont(font);
        m_columns.append(column);
        texts.append(column);
    }
    // The padlock's place stays when the case is not locked, so every row's columns line up.

    m_lock = glyphLabel(0xF023, BrandColours::draftGoldenrod(), 18, this);
    m_lock->setObjectName(QStringLiteral("lock"));
    m_lock->setToolTip(values.lockTooltip);
    m_lock->setVisible(qvCase.locked);
    m_lock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The retain flag is set on a copy read after the Fixed policy is applied, because
    // setSizePolicy replaces the whole policy and would drop a flag set earlier.
    QSizePolicy keep = m_lock->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_lock->setSizePolicy(keep);
    columns.fill(layout, m_folder, texts, m_lock);
}

ColumnGeometry CaseRowWidget::geometry()
{
    return {listInset + 10, 8, 28, {1, 1, 1}, 22};
}

void CaseRowWidget::tap()
{
    emit tapped(m_index);
}

// Emits the press and the release back to back, so a listener sees the same pair that a right
// click produces.
void CaseRowWidget::requestMenu()
{
    emit secondaryPressed(m_index, mapToGlobal(rect().center()));
    emit secondaryReleased(m_index);
}

void CaseRowWidget::setCurrent(bool current)
{
    // Returns early when the value is unchanged, so repeated calls cause no repaint.
    if (m_current == current)
        return;
    m_current = current;
    update();
}

void CaseRowWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hovered ? QColor::fromRgba(0xFFDFDFEA) : BrandColours::lavender());
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 6, 6);
    if (m_current) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ButtonStyle::focusRing(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

void CaseRowWidget::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void CaseRowWidget::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void CaseRowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit secondaryPressed(m_index, event->globalPosition().toPoint());
    // Every button's press is accepted, so presses do not reach the parent widget.
    event->accept();
}

void CaseRowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A left release taps only inside the row, so dragging off before releasing cancels the tap; a
    // right release is reported wherever it happens.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    else if (event->button() == Qt::RightButton)
        emit secondaryReleased(m_index);
    event->accept();
}
