#include "accountsmodule.h"

#include "accountslog.h"

#include <QWidget>
#include <db_services/reporting/crashreporter.h>
#include <db_services/serviceerror.h>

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

QCoro::Task<> runGuarded(QCoro::Task<> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        AccountsModule::reportUncaught(std::current_exception(), where);
    }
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
    [[maybe_unused]] auto running = runGuarded(std::move(task), std::move(where));
}
