#include "widgetwindowmanager.h"

QCoro::Task<> WidgetWindowManager::ensureInitialized()
{
    co_return;
}

QCoro::Task<> WidgetWindowManager::show()
{
    if (!m_rootView)
        co_return;
    QWidget *top = m_rootView->window();
    if (top->isMinimized())
        top->showNormal();
    top->show();
    top->raise();
    top->activateWindow();
    co_return;
}

QCoro::Task<> WidgetWindowManager::focus()
{
    if (!m_rootView)
        co_return;
    m_rootView->window()->activateWindow();
    m_rootView->setFocus(Qt::ActiveWindowFocusReason);
    co_return;
}
