/*
 * Implements a pane's frame as a stacked layout of three pages, added in PaneStatus order so that
 * a status casts directly to a page index. Rows sit in a vertical layout inside a scroll area,
 * always followed by one stretch item that keeps them packed at the top. Row counts and indices
 * therefore leave out that last item. A RowCursor holds the keyboard's current row: keys go to it,
 * and clicks on rows set it through an event filter. showCurrent then frames the current row and
 * scrolls it into view.
 */
#include "paneview.h"

#include "panerowwidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <localisation/localisation.h>

PaneView::PaneView(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedLayout(this))
    , m_indicator(new QProgressBar)
    , m_error(new QLabel(translate(QStringLiteral("errorLoadingData"))))
    , m_scroll(new QScrollArea)
    , m_rows(new QWidget)
    , m_rowLayout(new QVBoxLayout(m_rows))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *waiting = new QWidget;
    auto *waitingLayout = new QVBoxLayout(waiting);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator.
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedSize(48, 6);
    waitingLayout->addWidget(m_indicator, 0, Qt::AlignCenter);
    // Pages must stay in PaneStatus order: Waiting 0, Failed 1, Ready 2.
    m_pages->addWidget(waiting);

    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);

    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    // This trailing stretch is the one item that reset never removes and that addRow inserts
    // before.
    m_rowLayout->addStretch(1);
    // The view, not its scroll area, takes the keys: arrows move the current row.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_rows);
    m_pages->addWidget(m_scroll);
}

void PaneView::reset(PaneStatus status)
{
    m_status = status;
    // Items are taken from the front until only the stretch is left.
    while (m_rowLayout->count() > 1) {
        QLayoutItem *item = m_rowLayout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            // Hidden now so the old rows vanish at once. deleteLater defers the deletion, which
            // matters when a row's own signal led to this reset.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_cursor.setCount(0);
    // The error text is translated anew on every reset.
    m_error->setText(translate(QStringLiteral("errorLoadingData")));
    // The cast relies on the page order set up in the constructor.
    m_pages->setCurrentIndex(static_cast<int>(status));
}

void PaneView::addRow(PaneRowWidget *row)
{
    // count() - 1 is the stretch's index, so each new row lands after the earlier rows and just
    // before the stretch.
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
    // The filter lets the view see a press on the row before the row handles it.
    row->installEventFilter(this);
    m_cursor.setCount(rowCount());
    // A new row is framed only when it sits at the cursor and the view has the focus.
    row->setCurrent(hasFocus() && rowCount() - 1 == m_cursor.current());
}

int PaneView::rowCount() const
{
    // Leaves out the trailing stretch.
    return m_rowLayout->count() - 1;
}

PaneRowWidget *PaneView::row(int index) const
{
    // A negative index gives null. Index rowCount() reaches the stretch, whose widget is null, and
    // anything beyond that has no item, so both also give null.
    QLayoutItem *item = index >= 0 ? m_rowLayout->itemAt(index) : nullptr;
    return item ? qobject_cast<PaneRowWidget *>(item->widget()) : nullptr;
}

bool PaneView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on a row makes it the current one, as in an item view.
    if (event->type() == QEvent::MouseButtonPress) {
        // Any mouse button makes the pressed row current; the row is found by a linear search.
        for (int index = 0; index < rowCount(); ++index) {
            if (row(index) == watched) {
                m_cursor.setCurrent(index);
                showCurrent();
                break;
            }
        }
    }
    // The press is not consumed, so the row still gets it and emits its own signals.
    return QWidget::eventFilter(watched, event);
}

void PaneView::keyPressEvent(QKeyEvent *event)
{
    // The page step is one row per 32 px of visible height, and at least 1: a 200 px viewport
    // gives 6.
    const int pageStep = qMax(1, m_scroll->viewport()->height() / 32);
    switch (m_cursor.handleKey(event->key(), event->modifiers(), pageStep)) {
    case RowCursor::Action::None:
        // Keys the cursor does not use go to QWidget, which passes them on to the parent.
        QWidget::keyPressEvent(event);
        return;
    case RowCursor::Action::Moved:
        showCurrent();
        break;
    case RowCursor::Action::Activate:
        // Without rows the current index is -1, row() returns null, and Enter does nothing.
        if (PaneRowWidget *current = row(m_cursor.current()))
            current->tap();
        break;
    case RowCursor::Action::OpenMenu:
        if (PaneRowWidget *current = row(m_cursor.current()))
            current->requestMenu();
        break;
    }
    event->accept();
}

void PaneView::focusInEvent(QFocusEvent *event)
{
    m_cursor.focusEntered();
    showCurrent();
    QWidget::focusInEvent(event);
}

void PaneView::focusOutEvent(QFocusEvent *event)
{
    // Once focus is lost hasFocus() is false, so showCurrent clears every frame.
    showCurrent();
    QWidget::focusOutEvent(event);
}

void PaneView::showCurrent()
{
    for (int index = 0; index < rowCount(); ++index) {
        PaneRowWidget *each = row(index);
        if (!each)
            continue;
        // While the view lacks the focus, no row is framed.
        const bool current = hasFocus() && index == m_cursor.current();
        each->setCurrent(current);
        if (current)
            m_scroll->ensureWidgetVisible(each, 0, 0);
    }
}
