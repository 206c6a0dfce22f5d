#include "customeridwait.h"

#include "accountbackend.h"

#include <QCoroTimer>

namespace {

QCoro::Task<> sleepOnEventLoop(std::chrono::seconds duration)
{
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<std::optional<QString>> lookupCustomer(QString email)
{
    co_return co_await AccountBackend::findStripeId(email);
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
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::optional<QString> found = co_await lookup(email);
        if (onAttempt)
            onAttempt(found);
        if (found)
            co_return found;
        co_await pause(pauseAfter(attempt));
    }
    co_return std::nullopt;
}
