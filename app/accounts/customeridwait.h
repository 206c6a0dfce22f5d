#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

/// The wait for the payment back end's customer record of a new account: up to five
/// lookups by e-mail, with a pause of 5 seconds plus one per attempt after each miss (5 to 9
/// seconds, also after the last), so a wait that finds nothing pauses 35 seconds in all.
class CustomerIdWait
{
public:
    static constexpr int attempts = 5;

    /// A timed pause; tests inject one that records the duration and returns at once.
    using Pause = std::function<QCoro::Task<>(std::chrono::seconds)>;
    /// The lookup; a failed lookup counts as a miss.
    using Lookup = std::function<QCoro::Task<std::optional<QString>>(QString email)>;

    /// The real pause on the event loop.
    static Pause systemPause();
    /// The payment records' customer lookup.
    static Lookup backendLookup();

    /// The pause after the miss of attempt (0 to 4).
    static std::chrono::seconds pauseAfter(int attempt)
    {
        return std::chrono::seconds(5 + attempt);
    }

    /// The customer id found for email, or nothing after five misses. onAttempt, when given,
    /// is told each attempt's result as it arrives.
    static QCoro::Task<std::optional<QString>>
    run(QString email, Lookup lookup, Pause pause,
        std::function<void(const std::optional<QString> &)> onAttempt = {});
};
