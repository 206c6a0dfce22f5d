#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <optional>
#include <stdexcept>

/// The application object of the test executable, made on first use. Made here rather than
/// held by a pointer, so that it goes before the library objects it creates at exit.
inline void ensurePaymentsTestApplication()
{
    static int argc = 1;
    static char name[] = "payments_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

/// Runs the event loop until task completes and gives its result (rethrowing its error); a task
/// that hangs fails the test after a generous bound instead of blocking the run.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    Outcome outcome;
    auto collect = [](QCoro::Task<T> inner, Outcome *out) -> QCoro::Task<> {
        try {
            out->value.emplace(co_await inner);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto running = collect(std::move(task), &outcome);
    QElapsedTimer timer;
    timer.start();
    while (!outcome.done && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!outcome.done)
        throw std::runtime_error("the task did not complete");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

/// Lets fire-and-forget messages in flight arrive.
inline void settleEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
