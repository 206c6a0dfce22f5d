#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <optional>

/// The application object that the tests of this executable share.
inline void ensureTestApplication()
{
    static int argc = 1;
    static char name[] = "db_services_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

/// Runs the event loop until the task completes and gives its result (rethrowing its error).
/// Fails after a generous bound, so that a hang shows as a failed test.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &failure,
                      bool &finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await inner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper(std::move(task), result, error, done);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done)
        throw std::runtime_error("task did not complete");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    runTask(wrapped(std::move(task)));
}
