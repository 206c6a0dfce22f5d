#pragma once

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <optional>

/// The widget application that the tests of one executable share, with the built asset
/// folder as the module's assets.
void ensureAppTestApplication();

/// Runs the event loop until the task completes; gives its result or rethrows its error.
/// Gives up after a generous bound so that a hang shows as a failure (an exception).
template<typename T>
T runAppTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> &out, std::exception_ptr &failure,
                      bool &finished) -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(inner));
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
    if (error)
        std::rethrow_exception(error);
    if (!done)
        throw std::runtime_error("task did not complete");
    return std::move(*result);
}

void runAppTask(QCoro::Task<> task);

/// Processes pending events (posted events and zero timers), without waiting for time.
void settleEvents();

/// Where a test saves the screenshot fileName for people to look at: the folder named by
/// QUORVEL_SCREENSHOT_DIR, else a folder of this run under the temporary folder, so that
/// runs side by side never write over each other's pictures.
QString screenshotPath(const QString &fileName);
