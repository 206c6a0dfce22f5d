#include "timestamp.h"

namespace qv {

namespace {

constexpr qint64 microsPerSecond = 1'000'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime &dateTime, int extraMicroseconds)
{
    return Timestamp(dateTime.toMSecsSinceEpoch() * 1000 + extraMicroseconds);
}

Timestamp Timestamp::fromSecondsAndNanos(qint64 seconds, qint32 nanoseconds)
{
    return Timestamp(seconds * microsPerSecond + nanoseconds / 1000);
}

qint64 Timestamp::secondsSinceEpoch() const
{
    return floorDiv(m_micros, microsPerSecond);
}

int Timestamp::microsecondOfSecond() const
{
    return int(floorMod(m_micros, microsPerSecond));
}

int Timestamp::microsecondOfMillisecond() const
{
    return int(floorMod(m_micros, 1000));
}

QDateTime Timestamp::toLocalDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), Qt::LocalTime);
}

QDateTime Timestamp::toUtcDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), Qt::UTC);
}

QString Timestamp::toDebugString() const
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch(), Qt::UTC);
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(microsecondOfSecond(), 6, 10, QLatin1Char('0')) +
           QLatin1Char('Z');
}

} // namespace qv
