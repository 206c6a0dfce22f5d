#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>

namespace qv::bench {

/// How many simulated clients reached each step, counted across their threads.
struct LoadProgress
{
    std::atomic<int> signedIn{0};
    std::atomic<int> listening{0};
    std::atomic<int> finished{0};
    /// Clients that could not connect, sign in or start their live queries.
    std::atomic<int> failed{0};
};

/// One clock for every thread of the bench, so a write's stamp and its delivery compare.
inline qint64 steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace qv::bench
