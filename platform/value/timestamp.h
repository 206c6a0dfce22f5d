#pragma once

#include <QDateTime>
#include <QString>
#include <compare>

namespace qv {

/// An instant in UTC with microsecond precision: the database's native time.
///
/// QDateTime stops at milliseconds, so the instant is kept as microseconds since the Unix epoch
/// and converted to QDateTime (losing the sub-millisecond part) only for calendar arithmetic.
class Timestamp
{
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(qint64 microsecondsSinceEpoch)
        : m_micros(microsecondsSinceEpoch)
    {}

    static Timestamp fromDateTime(const QDateTime &dateTime, int extraMicroseconds = 0);
    static Timestamp fromSecondsAndNanos(qint64 seconds, qint32 nanoseconds);

    constexpr qint64 microsecondsSinceEpoch() const { return m_micros; }
    qint64 secondsSinceEpoch() const;
    /// 0 to 999'999, the part of the second after secondsSinceEpoch().
    int microsecondOfSecond() const;
    /// 0 to 999, the microseconds after the last whole millisecond.
    int microsecondOfMillisecond() const;

    /// The instant as a QDateTime in local time (milliseconds precision).
    QDateTime toLocalDateTime() const;
    /// The instant as a QDateTime in UTC (milliseconds precision).
    QDateTime toUtcDateTime() const;

    Timestamp addMicroseconds(qint64 micros) const { return Timestamp(m_micros + micros); }

    /// ISO-8601 in UTC with six fraction digits, for diagnostics.
    QString toDebugString() const;

    friend constexpr auto operator<=>(Timestamp, Timestamp) = default;

private:
    qint64 m_micros = 0;
};

} // namespace qv
