#pragma once

#include <QCoroTask>
#include <QString>
#include <client/auth/authuser.h>
#include <exception>
#include <functional>
#include <memory>

class Navigator;
class QWidget;

/// The extension points of the account screens, filled in by the module's entry routine.
///
/// The sign-in screen replaces itself by the workspace after a verified sign-in; the
/// workspace registers the factory that builds it. Handlers run by buttons are started
/// without waiting; an error that none of them catches goes to the uncaught-error handler
/// (the application's crash hooks), never across the toolkit's event delivery.
class AccountsModule
{
public:
    using WorkScreenFactory =
        std::function<std::unique_ptr<QWidget>(Navigator &navigator, qv::client::AuthUser user)>;
    using UncaughtErrorHandler = std::function<void(std::exception_ptr error, QString where)>;

    /// Without a factory the sign-in screen stays after a sign-in (and says so in the log).
    static void setWorkScreenFactory(WorkScreenFactory factory);
    static std::unique_ptr<QWidget> createWorkScreen(Navigator &navigator,
                                                     const qv::client::AuthUser &user);

    /// Without a handler an uncaught error is recorded with the crash reporter as fatal.
    static void setUncaughtErrorHandler(UncaughtErrorHandler handler);
    static void reportUncaught(std::exception_ptr error, const QString &where) noexcept;

    /// Starts task without waiting; its error, if any, goes to the uncaught-error handler.
    static void spawn(QCoro::Task<> task, QString where);
};
