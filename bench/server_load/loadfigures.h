#pragma once

#include <QMap>
#include <QString>
#include <vector>

namespace qv::bench {

/// What the simulated clients of one thread measured: each call's latency and each live
/// delivery of another client's write, stamped with when they ended, so that only those inside
/// the measuring window count; and every failure by its code. Used from one thread, merged
/// into one after the clients stopped.
class LoadFigures
{
public:
    struct Sample
    {
        qint64 endMicros;
        qint64 micros;
    };

    void addCall(qint64 endMicros, qint64 micros) { m_calls.push_back({endMicros, micros}); }
    void addDelivery(qint64 endMicros, qint64 micros)
    {
        m_deliveries.push_back({endMicros, micros});
    }
    /// A failed call or stream, a lost connection or a call that never got its answer.
    void addError(const QString &code) { ++m_errors[code]; }

    void merge(const LoadFigures &other);

    /// The samples that ended inside [fromMicros, toMicros), in microseconds, sorted.
    std::vector<qint64> calls(qint64 fromMicros, qint64 toMicros) const;
    std::vector<qint64> deliveries(qint64 fromMicros, qint64 toMicros) const;
    const QMap<QString, int> &errors() const { return m_errors; }
    int errorCount() const;

    /// The p-th percentile (0..100) of sorted samples in milliseconds; -1 without samples.
    static double percentileMs(const std::vector<qint64> &sorted, double p);

private:
    static std::vector<qint64> within(const std::vector<Sample> &samples, qint64 from, qint64 to);

    std::vector<Sample> m_calls;
    std::vector<Sample> m_deliveries;
    QMap<QString, int> m_errors;
};

} // namespace qv::bench
