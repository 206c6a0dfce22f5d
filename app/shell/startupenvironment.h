#pragma once

#include <QCoroTask>
#include <memory>

namespace qv::client {
class TrayListener;
}
class WindowFrame;
class WindowManager;
struct StartupProblem;

/// What the entry routine starts, one operation per step; the module implements it over the
/// engine and the services, tests over recorders.
class StartupEnvironment
{
public:
    virtual ~StartupEnvironment() = default;
    virtual void ensureToolkitBinding() = 0;
    /// Reads the saved language and loads the translations.
    virtual QCoro::Task<> initialiseLocalisation() = 0;
    /// Initialises the backend client's default app with the deployment's options.
    virtual QCoro::Task<> initialiseBackend() = 0;
    virtual void installToolkitErrorHandler() = 0;
    virtual void installUncaughtErrorHandler() = 0;
    virtual WindowManager &windowManager() = 0;
    virtual WindowFrame &windowFrame() = 0;
    /// Makes the localisation wrapper around the application root the root view.
    virtual void startRoot() = 0;
    /// Hands a listener to the tray icon service, which keeps it until the process ends.
    virtual void addTrayListener(std::unique_ptr<qv::client::TrayListener> listener) = 0;
    /// In place of the root: tells the person why the start stopped and stays until they quit.
    /// Called at most once, after which no other step runs; must not throw.
    virtual void showStartupFailure(const StartupProblem &problem) = 0;
};
