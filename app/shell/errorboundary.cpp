/*
 * Starts a task without waiting by wrapping it in a coroutine that awaits it and reports any
 * escaping error as uncaught, under the given place name.
 */
#include "errorboundary.h"

namespace {

QCoro::Task<> watched(QCoro::Task<> task, QString where)
{
    try {
        co_await std::move(task);
    } catch (...) {
        CrashHooks::reportUncaught(std::current_exception(), where);
    }
}

} // namespace

void ErrorBoundary::spawn(QCoro::Task<> task, QString where)
{
    watched(std::move(task), std::move(where));
}
