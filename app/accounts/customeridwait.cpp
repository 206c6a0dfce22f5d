/*
 * Runs the customer lookup loop with lookup and pause functions that can be injected. systemPause
 * and backendLookup supply the real ones as plain function pointers wrapped in std::function.
 */
#include "customeridwait.h"

#include "accountbackend.h"

#include <QCoroTimer>

namespace {

QCoro::Task<> sleepOnEventLoop(std::chrono::seconds duration)
{
    auto sleep = QCoro::sleepFor(duration);
    co_await std::move(sleep);
}

QCoro::Task<std::optional<QString>> lookupCustomer(QString email)
{
    auto lookup = AccountBackend::findStripeId(email);
    co_return co_await std::move(lookup);
}

} // namespace

CustomerIdWait::Pause CustomerIdWait::systemPause()
{
    return &sleepOnEventLoop;
}

CustomerIdWait::Lookup CustomerIdWait::backendLookup()
{
    return &lookupCustomer;
}

QCoro::Task<std::optional<QString>>
CustomerIdWait::run(QString email, Lookup lookup, Pause pause,
                    std::function<void(const std::optional<QString> &)> onAttempt)
{
    // A hit ends the loop at once. A miss still pauses, even after the last attempt, before the
    // loop gives up.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto lookingUp = lookup(email);
        std::optional<QString> found = co_await std::move(lookingUp);
        if (onAttempt)
            onAttempt(found);
        if (found)
            co_return found;
        // The pause is 5 seconds after attempt 0 and 9 seconds after attempt 4.
        auto pauseTask = pause(pauseAfter(attempt));
        co_await std::move(pauseTask);
    }
    co_return std::nullopt;
}
