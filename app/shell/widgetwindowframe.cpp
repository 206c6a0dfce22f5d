#include "widgetwindowframe.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>

WidgetWindowFrame::WidgetWindowFrame(QWidget *rootView)
    : m_rootView(rootView)
{}

QWidget *WidgetWindowFrame::window() const
{
    return m_rootView ? m_rootView->window() : nullptr;
}

QSize WidgetWindowFrame::outerPhysicalSize() const
{
    QWidget *top = window();
    if (!top)
        return {};
    const qreal ratio = top->devicePixelRatioF();
    const QSize outer = top->frameGeometry().size();
    return QSize(qRound(outer.width() * ratio), qRound(outer.height() * ratio));
}

int WidgetWindowFrame::dpi() const
{
    QWidget *top = window();
    return top ? qRound(96 * top->devicePixelRatioF()) : 96;
}

void WidgetWindowFrame::setMinimumSize(const QSizeF &size)
{
    if (QWidget *top = window())
        top->setMinimumSize(size.toSize());
}

void WidgetWindowFrame::setSize(const QSizeF &size)
{
    if (QWidget *top = window())
        top->resize(size.toSize());
}

void WidgetWindowFrame::center()
{
    QWidget *top = window();
    if (!top || !top->screen())
        return;
    QRect frame = top->frameGeometry();
    frame.moveCenter(top->screen()->availableGeometry().center());
    top->move(frame.topLeft());
}

void WidgetWindowFrame::show()
{
    if (QWidget *top = window())
        top->show();
}

void WidgetWindowFrame::setWindowReadyAction(std::function<void()> action)
{
    m_readyAction = std::move(action);
    if (!m_rootView)
        return;
    if (m_rootView->isVisible())
        m_rootView->installEventFilter(this);
    else
        QTimer::singleShot(0, this, &WidgetWindowFrame::runReadyAction);
}

bool WidgetWindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rootView && event->type() == QEvent::Paint) {
        m_rootView->removeEventFilter(this);
        // After the frame, not inside its drawing.
        QTimer::singleShot(0, this, &WidgetWindowFrame::runReadyAction);
    }
    return false;
}

void WidgetWindowFrame::runReadyAction()
{
    if (auto action = std::exchange(m_readyAction, {}))
        action();
}
