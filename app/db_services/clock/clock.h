#pragma once

#include <functional>
#include <value/timestamp.h>

/// The current time for everything the application stores or compares.
///
/// Every reading of "now" goes through now(), so that tests can pin or step the time with
/// setSource(). The instant is kept in UTC; records turn it into local date-time texts when
/// they write it.
class Clock
{
public:
    using Source = std::function<qv::Timestamp()>;

    /// The current instant, from the installed source or else the system clock.
    static qv::Timestamp now();
    /// The system clock, with microseconds.
    static qv::Timestamp systemNow();
    /// Replaces the source of now(); an empty source restores the system clock.
    static void setSource(Source source);
};

/// Installs a source for the lifetime of the object and restores the system clock after.
class ScopedClockSource
{
public:
    explicit ScopedClockSource(Clock::Source source) { Clock::setSource(std::move(source)); }
    ~ScopedClockSource() { Clock::setSource({}); }
    ScopedClockSource(const ScopedClockSource &) = delete;
    ScopedClockSource &operator=(const ScopedClockSource &) = delete;
};
