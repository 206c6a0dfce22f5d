#pragma once

#include <QCoroTask>

namespace qv::client {

/// The window manager service on the main window, through the module's binding. Each throws
/// BackendError (plugin "window_manager") when the plugin reports an error or nobody answers.
class WindowManager
{
public:
    static QCoro::Task<> ensureInitialized();
    /// Restores a minimised window, then shows it active.
    static QCoro::Task<> show();
    static QCoro::Task<> focus();
};

} // namespace qv::client
