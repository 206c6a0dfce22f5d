/*
 * Answers a tray icon press by awaiting the window manager's show() and then its focus(), one
 * after the other.
 */
#include "mytraylistener.h"

#include "windowmanager.h"

QCoro::Task<> MyTrayListener::onTrayIconMouseDown()
{
    co_await m_windowManager.show();
    co_await m_windowManager.focus();
}
