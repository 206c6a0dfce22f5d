/*
 * Keeps one function-local source that setSource() replaces and now() consults, and falls back to
 * the system clock's microseconds since the epoch whenever that source is empty.
 */
#include "clock.h"

#include <chrono>

namespace {

Clock::Source &installedSource()
{
    static Clock::Source source;
    return source;
}

} // namespace

qv::Timestamp Clock::now()
{
    const Source &source = installedSource();
    return source ? source() : systemNow();
}

qv::Timestamp Clock::systemNow()
{
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    return qv::Timestamp(duration_cast<microseconds>(sinceEpoch).count());
}

void Clock::setSource(Source source)
{
    installedSource() = std::move(source);
}
