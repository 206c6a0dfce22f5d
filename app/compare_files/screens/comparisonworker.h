#pragma once

#include "comparisonoutcome.h"

#include <QCoroTask>
#include <functional>

/// Runs a comparison away from the UI thread: reading, decoding and comparing two documents
/// can take a second or more, and the screen shows its activity indicator meanwhile.
class ComparisonWorker
{
public:
    /// Runs computation in the worker pool and completes on the calling thread with its
    /// outcome. An exception thrown by it becomes a failed outcome; a computation that gives
    /// no result (the pool was stopped) ends as NoData. computation must only use what it
    /// holds by value.
    static QCoro::Task<ComparisonOutcome> run(std::function<ComparisonOutcome()> computation);

    /// Calls computation on this thread, with the same mapping of exceptions.
    static ComparisonOutcome guarded(const std::function<ComparisonOutcome()> &computation);
};
