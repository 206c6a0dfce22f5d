/*
 * Collects per-thread latency samples and failure counts and turns them into figures. merge
 * appends another thread's samples and adds its counts code by code; calls and deliveries use
 * within to keep the samples that ended inside a window, sorted; percentileMs reads one value from
 * such a sorted list.
 */
#include "loadfigures.h"

#include <algorithm>
#include <cmath>

namespace qv::bench {

void LoadFigures::merge(const LoadFigures &other)
{
    m_calls.insert(m_calls.end(), other.m_calls.begin(), other.m_calls.end());
    m_deliveries.insert(m_deliveries.end(), other.m_deliveries.begin(), other.m_deliveries.end());
    for (auto it = other.m_errors.cbegin(); it != other.m_errors.cend(); ++it)
        m_errors[it.key()] += it.value();
}

std::vector<qint64> LoadFigures::within(const std::vector<Sample> &samples, qint64 from, qint64 to)
{
    std::vector<qint64> found;
    found.reserve(samples.size());
    for (const Sample &sample : samples)
        if (sample.endMicros >= from && sample.endMicros < to)
            found.push_back(sample.micros);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<qint64> LoadFigures::calls(qint64 fromMicros, qint64 toMicros) const
{
    return within(m_calls, fromMicros, toMicros);
}

std::vector<qint64> LoadFigures::deliveries(qint64 fromMicros, qint64 toMicros) const
{
    return within(m_deliveries, fromMicros, toMicros);
}

int LoadFigures::errorCount() const
{
    int count = 0;
    for (const int n : m_errors)
        count += n;
    return count;
}

double LoadFigures::percentileMs(const std::vector<qint64> &sorted, double p)
{
    if (sorted.empty())
        return -1;
    // Nearest rank: with 10 samples, p 99 gives rank ceil(9.9) = 10 and index 9, the largest; p 50
    // gives index 4; p 0 gives rank 0, held at index 0.
    const auto rank = size_t(std::ceil(p / 100.0 * double(sorted.size())));
    const size_t index = std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1);
    return double(sorted[index]) / 1000.0;
}

} // namespace qv::bench
