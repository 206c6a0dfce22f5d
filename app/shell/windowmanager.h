#pragma once

#include <QCoroTask>

/// The window manager service: its initialisation, and showing and focusing the main window.
class WindowManager
{
public:
    virtual ~WindowManager() = default;
    virtual QCoro::Task<> ensureInitialized() = 0;
    /// Restores a minimised window and shows it active.
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
};
