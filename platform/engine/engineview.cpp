/*
 * A root widget that paints only its background, then tells its engine a frame was painted so the
 * engine can finish it; on gaining focus it passes the keyboard to the first focusable descendant.
 */
#include "engineview.h"

#include "engineinstance.h"

#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::engine {

EngineView::EngineView(EngineInstance *engine)
    : m_engine(engine)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
}

void EngineView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    painter.end();
    m_engine->viewPainted();
}

void EngineView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The keyboard belongs to the module's widgets once there are any.
    QWidget *next = nextInFocusChain();
    // Walks the focus chain until a focusable descendant turns up or the chain returns to the view
    // itself.
    while (next && next != this && !(isAncestorOf(next) && next->focusPolicy() != Qt::NoFocus))
        next = next->nextInFocusChain();
    if (next && next != this)
        next->setFocus(event->reason());
}

} // namespace qv::engine
