/*
 * Keeps the module's process-wide workspace factory and uncaught-error handler in function-local
 * statics, and runs tasks that nobody awaits. spawn wraps a task in runGuarded, which catches any
 * error escaping it and passes that error to reportUncaught. A heap-allocated holder keeps the
 * wrapping task alive until it finishes and is then deleted on the event loop. reportUncaught uses
 * the registered handler when there is one, and otherwise logs the error and records it as fatal.
 */
#include "accountsmodule.h"

#include "accountslog.h"

#include <QPointer>
#include <QWidget>
#include <db_services/reporting/crashreporter.h>
#include <db_services/serviceerror.h>
#include <optional>

namespace {

AccountsModule::WorkScreenFactory &workScreenFactory()
{
    static AccountsModule::WorkScreenFactory factory;
    return factory;
}

AccountsModule::UncaughtErrorHandler &uncaughtHandler()
{
    static AccountsModule::UncaughtErrorHandler handler;
    return handler;
}

/// Keeps a task started without waiting until the event loop is back at the top, so that its
/// frame (and the frames it awaited) end outside the resumption chain that finished them.
class SpawnedTask : public QObject
{
public:
    std::optional<QCoro::Task<>> task;
};

// holder is a QPointer, so a holder that is already gone is not touched. deleteLater defers the
// deletion, so the task object holding this coroutine is not destroyed while the coroutine is
// still running.
QCoro::Task<> runGuarded(QCoro::Task<> task, QString where, QPointer<SpawnedTask> holder)
{
    try {
        co_await std::move(task);
    } catch (...) {
        AccountsModule::reportUncaught(std::current_exception(), where);
    }
    if (holder)
        holder->deleteLater();
}

} // namespace

void AccountsModule::setWorkScreenFactory(WorkScreenFactory factory)
{
    workScreenFactory() = std::move(factory);
}

std::unique_ptr<QWidget> AccountsModule::createWorkScreen(Navigator &navigator,
                                                          const qv::client::AuthUser &user)
{
    if (!workScreenFactory()) {
        qCWarning(lcAccounts) << "no workspace registered; the sign-in screen stays";
        return nullptr;
    }
    return workScreenFactory()(navigator, user);
}

void AccountsModule::setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    uncaughtHandler() = std::move(handler);
}

void AccountsModule::reportUncaught(std::exception_ptr error, const QString &where) noexcept
{
    try {
        if (uncaughtHandler()) {
            uncaughtHandler()(error, where);
            return;
        }
        QString text;
        // Rethrowing inside a try makes the error the current exception, which is what
        // currentErrorText reads.
        try {
            std::rethrow_exception(error);
        } catch (...) {
            text = currentErrorText();
        }
        qCCritical(lcAccounts).noquote() << "uncaught error in" << where << ":" << text;
        CrashReporter::recordError(text, where, true);
    } catch (...) {
        // Reporting must never disturb the screen that failed.
    }
}

void AccountsModule::spawn(QCoro::Task<> task, QString where)
{
    auto *holder = new SpawnedTask;
    // The holder has no parent and no other owner; only runGuarded's deleteLater frees it.
    holder->task.emplace(runGuarded(std::move(task), std::move(where), holder));
}
