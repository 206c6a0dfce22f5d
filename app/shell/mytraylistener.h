#pragma once

#include <QCoroTask>
#include <client/desktop/traylistener.h>

class WindowManager;

/// Brings the main window back when the tray icon is clicked with the left button: shows it
/// (restoring it when minimised), then focuses it. Other clicks are not the application's.
class MyTrayListener : public qv::client::TrayListener
{
public:
    explicit MyTrayListener(WindowManager &windowManager)
        : m_windowManager(windowManager)
    {}

    /// Starts handleMouseDown() without waiting; its failure is reported as uncaught.
    void onTrayIconMouseDown() override;
    QCoro::Task<> handleMouseDown();

private:
    WindowManager &m_windowManager;
};
