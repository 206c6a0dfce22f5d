#include "recordtime.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>
#include <value/value.h>

namespace {

constexpr qint64 microsPerSecond = 1'000'000;
constexpr qint64 secondsPerDay = 86'400;
constexpr qint64 microsPerDay = secondsPerDay * microsPerSecond;
/// The days on either side of 1970 whose microseconds, with a day to spare, fit in 64 bits.
constexpr qint64 countableDays = std::numeric_limits<qint64>::max() / microsPerDay - 2;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Calendar arithmetic on the proleptic Gregorian calendar with a year 0, as ISO-8601 counts
// years; QDate has no year 0, so dates are converted here rather than through it.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = floorDiv(year, 400);
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

struct CivilDate
{
    qint64 year;
    int month;
    int day;
};

CivilDate civilFromDays(qint64 days)
{
    days += 719'468;
    const qint64 era = floorDiv(days, 146'097);
    const qint64 dayOfEra = days - era * 146'097;
    const qint64 yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {era * 400 + yearOfEra + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(qint64 year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

qint64 systemOffsetSeconds(qint64 utcMicros)
{
    const qint64 millis = floorDiv(utcMicros, 1000);
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).offsetFromUtc();
}

/// Milliseconds of a monotonic clock that may lag by a few milliseconds: every conversion asks
/// it, and the coarse clock, where there is one, costs a fraction of the exact one.
qint64 coarseMilliseconds()
{
#ifdef CLOCK_MONOTONIC_COARSE
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Remembers the local offset of whole UTC days without a clock change.
///
/// Every system lookup checks the zone file on disk, and reading a list of records parses
/// several times per record; a search reads thousands of records. The memo is dropped when TZ
/// changes and at least once a second, so a change of the system's zone shows soon.
class DayOffsets
{
public:
    /// Drops what is remembered when it is stale. One conversion asks for a few offsets, most
    /// often of the same day; it checks once, before the first.
    void refresh()
    {
        const qint64 now = coarseMilliseconds();
        const char *zone = std::getenv("TZ");
        const bool sameZone = (zone == nullptr) == !m_zoneSet && (!zone || m_zone == zone);
        if (sameZone && m_filled && now - *m_filled < 1000)
            return;
        m_offsets.clear();
        m_lastDay.reset();
        m_zoneSet = zone != nullptr;
        m_zone = zone ? QByteArray(zone) : QByteArray();
        m_filled = now;
    }

    qint64 offsetAt(qint64 utcMicros)
    {
        const qint64 day = floorDiv(utcMicros, microsPerDay);
        if (m_lastDay && m_lastDay->first == day)
            return m_lastDay->second;
        if (const auto known = m_offsets.constFind(day); known != m_offsets.cend()) {
            m_lastDay.emplace(day, *known);
            return *known;
        }
        // Zones change their offset at most once a day, so equal offsets at both ends of the
        // day hold for all of it.
        const qint64 start = day * microsPerDay;
        const qint64 offset = systemOffsetSeconds(start);
        if (systemOffsetSeconds(start + microsPerDay - 1000) != offset)
            return systemOffsetSeconds(utcMicros);
        if (m_offsets.size() < maxDays)
            m_offsets.insert(day, offset);
        m_lastDay.emplace(day, offset);
        return offset;
    }

private:
    static constexpr qsizetype maxDays = 4096;

    QHash<qint64, qint64> m_offsets;
    /// The day asked for last, with its offset: one conversion's lookups share it.
    std::optional<std::pair<qint64, qint64>> m_lastDay;
    QByteArray m_zone;
    bool m_zoneSet = false;
    std::optional<qint64> m_filled;
};

/// The memo of the calling thread, checked for staleness: one memo per thread, as records are
/// read on the UI thread and on workers.
DayOffsets &freshOffsets()
{
    thread_local DayOffsets offsets;
    offsets.refresh();
    return offsets;
}

/// The instant at which local clocks show the wall time (given as microseconds of a UTC clock).
qint64 utcFromLocalMicros(qint64 wallMicros)
{
    DayOffsets &offsets = freshOffsets();
    const qint64 first =
        offsets.offsetAt(wallMicros - offsets.offsetAt(wallMicros) * microsPerSecond);
    if (offsets.offsetAt(wallMicros - first * microsPerSecond) == first)
        return wallMicros - first * microsPerSecond;
    const qint64 second = offsets.offsetAt(wallMicros - first * microsPerSecond);
    if (offsets.offsetAt(wallMicros - second * microsPerSecond) == second)
        return wallMicros - second * microsPerSecond;
    // A wall time skipped by a clock change: read it with the offset before the change, which
    // moves it forward by the length of the gap.
    return wallMicros - std::min(first, second) * microsPerSecond;
}

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString yearText(qint64 year)
{
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    const QChar sign = year < 0 ? QLatin1Char('-') : QLatin1Char('+');
    return sign + QStringLiteral("%1").arg(year < 0 ? -year : year, 6, 10, QLatin1Char('0'));
}

const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    return pattern;
}

} // namespace

QString RecordTime::toText(qv::Timestamp time)
{
    const qint64 utcMicros = time.microsecondsSinceEpoch();
    const qint64 localMicros = utcMicros + freshOffsets().offsetAt(utcMicros) * microsPerSecond;
    const qint64 days = floorDiv(localMicros, microsPerDay);
    const qint64 microsOfDay = localMicros - days * microsPerDay;
    const CivilDate date = civilFromDays(days);
    const qint64 seconds = microsOfDay / microsPerSecond;
    const qint64 fraction = microsOfDay % microsPerSecond;

    QString text = yearText(date.year) + QLatin1Char('-') + twoDigits(date.month) +
                   QLatin1Char('-') + twoDigits(date.day) + QLatin1Char('T') +
                   twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
                   QLatin1Char(':') + twoDigits(seconds % 60) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    if (fraction % 1000 != 0)
        text += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

namespace {

/// The fields of an ISO-8601 date-time text, as read from it; no zone means local time.
struct DateTimeFields
{
    qint64 year = 0;
    int month = 0;
    int day = 0;
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 fraction = 0; // microseconds
    bool zoned = false;
    qint64 offsetMicros = 0; // what to add to the wall time to reach UTC
    bool offsetInRange = true;
};

// The form toText() writes, "2024-05-01T09:30:00.000" with three or six fraction digits and
// no zone, is what records hold; it is read without the pattern, which costs far more.
std::optional<DateTimeFields> readWrittenForm(const QString &text)
{
    const qsizetype length = text.size();
    if (length != 23 && length != 26)
        return std::nullopt;
    const QChar *c = text.constData();
    static constexpr char layout[] = "dddd-dd-ddTdd:dd:dd.dddddd";
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = c[i].unicode();
        if (layout[i] == 'd' ? (u < u'0' || u > u'9') : u != char16_t(layout[i]))
            return std::nullopt;
    }
    const auto number = [c](qsizetype from, qsizetype digits) {
        qint64 n = 0;
        for (qsizetype i = from; i < from + digits; ++i)
            n = n * 10 + (c[i].unicode() - u'0');
        return n;
    };
    DateTimeFields fields;
    fields.year = number(0, 4);
    fields.month = int(number(5, 2));
    fields.day = int(number(8, 2));
    fields.hour = number(11, 2);
    fields.minute = number(14, 2);
    fields.second = number(17, 2);
    fields.fraction = length == 26 ? number(20, 6) : number(20, 3) * 1000;
    return fields;
}

std::optional<DateTimeFields> readAnyForm(const QString &text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) {
        return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toLongLong();
    };
    DateTimeFields fields;
    fields.year = number(1);
    fields.month = int(number(2));
    fields.day = int(number(3));
    fields.hour = number(4);
    fields.minute = number(5);
    fields.second = number(6);
    fields.fraction = match.captured(7).left(6).leftJustified(6, QLatin1Char('0')).toLongLong();
    fields.zoned = match.hasCaptured(8);
    if (match.hasCaptured(9)) {
        const qint64 offsetHours = number(10);
        const qint64 offsetMinutes = number(11);
        fields.offsetInRange = offsetHours <= 23 && offsetMinutes <= 59;
        const qint64 offset = (offsetHours * 60 + offsetMinutes) * 60 * microsPerSecond;
        fields.offsetMicros = match.capturedView(9) == QLatin1Char('-') ? offset : -offset;
    }
    return fields;
}

} // namespace

std::optional<qv::Timestamp> RecordTime::fromText(const QString &text)
{
    std::optional<DateTimeFields> read = readWrittenForm(text);
    if (!read)
        read = readAnyForm(text);
    if (!read)
        return std::nullopt;
    const DateTimeFields &f = *read;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) ||
        f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;

    // Six-digit years reach beyond what microseconds since 1970 can count; such a text is no
    // instant at all rather than one that wrapped around. The day of margin leaves room for the
    // zone offsets applied below.
    const qint64 days = daysFromCivil(f.year, f.month, f.day);
    if (days < -countableDays || days > countableDays)
        return std::nullopt;
    const qint64 wallMicros = days * microsPerDay +
                              ((f.hour * 60 + f.minute) * 60 + f.second) * microsPerSecond +
                              f.fraction;
    if (!f.zoned)
        return qv::Timestamp(utcFromLocalMicros(wallMicros));
    if (!f.offsetInRange)
        return std::nullopt;
    return qv::Timestamp(wallMicros + f.offsetMicros); // 'Z' has no offset
}

std::optional<qv::Timestamp> RecordTime::fromValue(const qv::Value &value)
{
    if (value.isTimestamp())
        return value.toTimestamp();
    if (value.isString())
        return fromText(value.toString());
    return std::nullopt;
}
