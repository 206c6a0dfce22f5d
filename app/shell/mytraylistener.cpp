/*
 * A tray press starts, without waiting, a task that shows and then focuses the window; its errors
 * are reported as uncaught.
 */
#include "mytraylistener.h"

#include "errorboundary.h"
#include "windowmanager.h"

void MyTrayListener::onTrayIconMouseDown()
{
    ErrorBoundary::spawn(handleMouseDown(), QStringLiteral("tray icon click"));
}

QCoro::Task<> MyTrayListener::handleMouseDown()
{
    co_await m_windowManager.show();
    co_await m_windowManager.focus();
}
