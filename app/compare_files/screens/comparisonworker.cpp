/*
 * Runs a comparison on the Qt thread pool, turning any exception into a Failed outcome, and lets
 * the UI await the result as a coroutine.
 */
#include "comparisonworker.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>

ComparisonOutcome ComparisonWorker::guarded(const std::function<ComparisonOutcome()> &computation)
{
    try {
        return computation();
    } catch (const std::exception &error) {
        return ComparisonOutcome::failed(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return ComparisonOutcome::failed(QStringLiteral("unknown failure"));
    }
}

QCoro::Task<ComparisonOutcome> ComparisonWorker::run(std::function<ComparisonOutcome()> computation)
{
    auto watcher = std::make_unique<QFutureWatcher<ComparisonOutcome>>();
    watcher->setFuture(QtConcurrent::run(
        [computation = std::move(computation)]() { return guarded(computation); }));
    // A future that has already finished is read at once instead of waiting for a signal.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QFutureWatcherBase::finished);
    const QFuture<ComparisonOutcome> future = watcher->future();
    // A cancelled run, or one that produced no result, shows as noData.
    if (future.isCanceled() || future.resultCount() == 0)
        co_return ComparisonOutcome::noData();
    co_return future.result();
}
