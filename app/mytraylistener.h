#pragma once

#include "traylistener.h"

class WindowManager;

/// Brings the main window back when the tray icon is clicked with the left button: shows it
/// (restoring it when minimised), then focuses it. Other clicks are not the application's.
class MyTrayListener : public TrayListener
{
public:
    explicit MyTrayListener(WindowManager &windowManager)
        : m_windowManager(windowManager)
    {}
    QCoro::Task<> onTrayIconMouseDown() override;

private:
    WindowManager &m_windowManager;
};
