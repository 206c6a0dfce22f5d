/*
 * Tests RecordTime's conversion between Timestamps, counted in microseconds since the epoch, and
 * ISO-8601 text. Each case first sets the process zone with LocalZone, because text without a zone
 * designator is read and written in local time. The tables cover accepted forms with their UTC
 * instants, rejected texts, written forms, round trips, agreement with Qt's local conversion
 * across clock changes, and which Value types fromValue accepts.
 */
#include "localzone.h"

#include <db_schema/recordtime.h>
#include <gtest/gtest.h>
#include <value/value.h>

using qv::Timestamp;

namespace {

// Microseconds in one second; the constants below scale Unix seconds by it.
constexpr qint64 second = 1'000'000;
// 2024-07-01T10:00:00Z, noon in Berlin summer time.
constexpr qint64 julyFirst10Utc = 1'719'828'000 * second;
// 2024-01-15T07:30:00Z, half past eight in Berlin winter time.
constexpr qint64 januaryUtc = 1'705'303'800 * second;

struct ParseCase
{
    const char *zone;
    const char *text;
    qint64 utcMicros;
};

// Text without a designator is local to the case's zone, so 12:00 in Berlin summer and 07:00 at
// -03 are the same instant. Fractions beyond six digits are cut, not rounded: .123456789 gives
// 123456. A date alone is local midnight, 12 hours before Berlin noon. Z, in either case, or an
// offset overrides the zone, so 15:30 at +05:30 is 10:00 UTC. Years outside four digits carry a
// sign and six digits.
const ParseCase parseCases[] = {
    {berlinRule, "2024-07-01T12:00:00.000", julyFirst10Utc},
    {berlinRule, "2024-01-15T08:30:00.000", januaryUtc},
    {minusThreeRule, "2024-07-01T07:00:00.000", julyFirst10Utc},
    {berlinRule, "2024-07-01T12:00:00.000123", julyFirst10Utc + 123},
    {berlinRule, "2024-07-01T12:00:00.123456789", julyFirst10Utc + 123'456},
    {berlinRule, "2024-07-01 12:00", julyFirst10Utc},
    {berlinRule, "2024-07-01T12", julyFirst10Utc},
    {berlinRule, "2024-07-01", julyFirst10Utc - 12 * 3600 * second},
    {berlinRule, "20240701T120000", julyFirst10Utc},
    {berlinRule, "2024-07-01T10:00:00Z", julyFirst10Utc},
    {berlinRule, "2024-07-01T10:00:00,5z", julyFirst10Utc + 500'000},
    {berlinRule, "2024-07-01T15:30:00+05:30", julyFirst10Utc},
    {berlinRule, "2024-07-01T08:30:00-0130", julyFirst10Utc},
    {berlinRule, "2024-07-01T12:00:00 +02", julyFirst10Utc},
    {berlinRule, "2024-02-29T00:00:00Z", 1'709'164'800 * second},
    {utcRule, "2024-02-29T23:59:59.999999", 1'709'251'199 * second + 999'999},
    // Skipped by the change to summer time: read as the same distance past the change.
    {berlinRule, "2024-03-31T02:30:00", 1'711'848'600 * second},
    {utcRule, "0000-01-01T00:00:00.000", -62'167'219'200 * second},
    {utcRule, "-000001-03-01T00:00:00.000", -62'193'657'600 * second},
    {utcRule, "+010000-01-01T00:00:00.000", 253'402'300'800 * second},
};

TEST(RecordTime, ParsesIsoTextsLocalWithoutZoneDesignator)
{
    for (const ParseCase &c : parseCases) {
        // Each iteration builds its own LocalZone and destroys it at the end, restoring the zone
        // that was set before.
        const LocalZone zone(c.zone);
        const std::optional<Timestamp> time = RecordTime::fromText(QString::fromLatin1(c.text));
        ASSERT_TRUE(time.has_value()) << c.text;
        EXPECT_EQ(time->microsecondsSinceEpoch(), c.utcMicros) << c.text << " in " << c.zone;
    }
}

TEST(RecordTime, RejectsTextsThatAreNoDateTime)
{
    // Every field must keep its width and range, and the whole text must match, with no leading
    // space or dangling separator. Offsets stop at 23:59, named zones are refused, and very large
    // signed years fail even with an offset.
    const char *const texts[] = {
        "",
        "yesterday",
        "2024-7-1T12:00:00",
        " 2024-07-01T12:00:00",
        "2024-07-01T12:00:00.",
        "2024-07-01T12:00:00+",
        "2024-07-01X12:00:00",
        "2024-13-01T00:00:00",
        "2024-00-10T00:00:00",
        "2023-02-29T00:00:00",
        "2024-04-31T00:00:00",
        "2024-07-01T24:00:00",
        "2024-07-01T12:60:00",
        "2024-07-01T12:00:60",
        "2024-07-01T12:00:00+24:00",
        "2024-07-01T12:00:00+01:60",
        "2024-07-01T12:00:00 Europe/Berlin",
        // The form that records hold, with fields out of range or a character out of place.
        "2023-02-29T00:00:00.000",
        "2024-13-01T00:00:00.000",
        "2024-07-00T00:00:00.000000",
        "2024-07-01T24:00:00.000",
        "2024-07-01T12:60:00.000",
        "2024-07-01T12:00:60.000000",
        "2024-07-01T12:00:00.0a0",
        "2024-07-01T12:00:00:000",
        "2024/07-01T12:00:00.000",
        "+999999-01-01T00:00:00.000",
        "-999999-01-01T00:00:00.000",
        "+300000-01-01T00:00:00Z",
        "-300000-01-01T00:00:00+02:00",
    };
    const LocalZone zone(berlinRule);
    for (const char *text : texts)
        EXPECT_FALSE(RecordTime::fromText(QString::fromLatin1(text)).has_value()) << text;
}

struct FormatCase
{
    const char *zone;
    qint64 utcMicros;
    const char *text;
};

// Whole milliseconds are written with three fraction digits and anything finer with six. -1 gives
// 23:59:59.999999 of the previous day, so negative instants round down. One microsecond before
// year 0 is year -000001. From year 10000 on, the year is signed and six digits wide.
const FormatCase formatCases[] = {
    {berlinRule, julyFirst10Utc, "2024-07-01T12:00:00.000"},
    {berlinRule, januaryUtc, "2024-01-15T08:30:00.000"},
    {minusThreeRule, julyFirst10Utc, "2024-07-01T07:00:00.000"},
    {berlinRule, julyFirst10Utc + 123'000, "2024-07-01T12:00:00.123"},
    {berlinRule, julyFirst10Utc + 123'456, "2024-07-01T12:00:00.123456"},
    {berlinRule, julyFirst10Utc + 1, "2024-07-01T12:00:00.000001"},
    {utcRule, -1, "1969-12-31T23:59:59.999999"},
    {utcRule, -62'167'219'200 * second, "0000-01-01T00:00:00.000"},
    {utcRule, -62'167'219'200 * second - 1, "-000001-12-31T23:59:59.999999"},
    {utcRule, -62'193'657'600 * second, "-000001-03-01T00:00:00.000"},
    {utcRule, 253'402'300'800 * second - 1000, "9999-12-31T23:59:59.999"},
    {utcRule, 253'402'300'800 * second, "+010000-01-01T00:00:00.000"},
};

TEST(RecordTime, WritesLocalTextWithMicrosecondsOnlyWhenPresent)
{
    for (const FormatCase &c : formatCases) {
        const LocalZone zone(c.zone);
        EXPECT_EQ(RecordTime::toText(Timestamp(c.utcMicros)), QString::fromLatin1(c.text))
            << c.utcMicros << " in " << c.zone;
    }
}

TEST(RecordTime, WrittenTextReadsBackToTheSameInstant)
{
    // The instants include one microsecond before the epoch, the epoch itself, and values near
    // both ends of the written year range.
    const qint64 instants[] = {
        julyFirst10Utc + 987'654,       januaryUtc, -1, 0, -62'193'657'600 * second + 5,
        253'402'300'800 * second + 1000};
    for (const char *rule : {utcRule, berlinRule, minusThreeRule}) {
        const LocalZone zone(rule);
        for (const qint64 micros : instants) {
            const QString text = RecordTime::toText(Timestamp(micros));
            EXPECT_EQ(RecordTime::fromText(text), Timestamp(micros)) << qPrintable(text);
        }
    }
}

TEST(RecordTime, AgreesWithQtLocalConversion)
{
    const LocalZone zone(berlinRule);
    // Qt's zzz shows milliseconds only, so the instant carries 250000 microseconds, a whole 250
    // ms, which toText also writes with three digits.
    const QDateTime local = Timestamp(januaryUtc + 250'000).toLocalDateTime();
    EXPECT_EQ(RecordTime::toText(Timestamp(januaryUtc + 250'000)),
              local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

TEST(RecordTime, AgreesWithQtLocalConversionHourByHourAcrossClockChanges)
{
    // Days before, on and after both changes, read in order as a list of records would be.
    const LocalZone zone(berlinRule);
    constexpr qint64 hour = 3'600 * second;
    for (const qint64 firstHour : {1'711'584'000 * second, 1'729'814'400 * second}) {
        // Half-hour steps over four days from each start instant cross both clock changes. During
        // the repeated autumn hour the same local text comes up twice, and toText must agree with
        // Qt at every step.
        for (qint64 micros = firstHour; micros < firstHour + 96 * hour; micros += hour / 2) {
            const QString expected = Timestamp(micros).toLocalDateTime().toString(
                QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            EXPECT_EQ(RecordTime::toText(Timestamp(micros)), expected) << micros;
        }
    }
}

TEST(RecordTime, ReadsNativeTimestampsAndTextsOnly)
{
    const LocalZone zone(utcRule);
    // A native Timestamp is taken as it is and text is parsed, so in UTC .000042 is 42
    // microseconds. Null, integer, double, boolean and text that is not a date all give no value.
    EXPECT_EQ(RecordTime::fromValue(qv::Value(Timestamp(42))), Timestamp(42));
    EXPECT_EQ(RecordTime::fromValue(qv::Value(QStringLiteral("1970-01-01T00:00:00.000042"))),
              Timestamp(42));
    for (const qv::Value &other : {qv::Value(), qv::Value(42), qv::Value(42.0), qv::Value(true),
                                   qv::Value(QStringLiteral("42"))})
        EXPECT_FALSE(RecordTime::fromValue(other).has_value()) << qPrintable(other.typeName());
}

} // namespace
