/*
 * Unit tests for the payment record types read from stored maps: Price, Product and Invoice
 * conversion with their defaults and type checks, and PaymentStatus month arithmetic and the
 * status it derives from invoices. local parses ISO text with milliseconds and no offset as local
 * time, and shown prints a time back in the same form, so that failed comparisons print readable
 * times. The tests that depend on local time construct a LocalZone with berlinRule first.
 */
#include "../db_schema/localzone.h"

#include <QDateTime>
#include <db_schema/recorderror.h>
#include <db_services/payments/invoice.h>
#include <db_services/payments/paymentstatus.h>
#include <db_services/payments/price.h>
#include <db_services/payments/product.h>
#include <gtest/gtest.h>
#include <optional>

using qv::Value;
using qv::ValueMap;

namespace {

// The text carries no offset, so the result is in local time; a malformed string gives an invalid
// QDateTime, which the month test asserts against.
QDateTime local(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs);
}

// Times are compared as strings so that a mismatch prints both values readably.
std::string shown(const QDateTime &time)
{
    return time.toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

// The extra "interval" key is ignored, toJson writes exactly the four keys in this order, and both
// a missing key and a null value fall back to the default of a default-constructed Price.
TEST(PaymentRecords, PriceReadsItsFourKeysWithDefaults)
{
    const Price full = Price::fromJson({{QStringLiteral("id"), QStringLiteral("price_1")},
                                        {QStringLiteral("currency"), QStringLiteral("eur")},
                                        {QStringLiteral("unit_amount"), qint64(1999)},
                                        {QStringLiteral("active"), true},
                                        {QStringLiteral("interval"), QStringLiteral("month")}});
    EXPECT_EQ(full, (Price{QStringLiteral("price_1"), QStringLiteral("eur"), 1999, true}));
    EXPECT_EQ(full.toJson().keys(),
              (QStringList{QStringLiteral("id"), QStringLiteral("currency"),
                           QStringLiteral("unit_amount"), QStringLiteral("active")}));
    EXPECT_EQ(Price::fromJson(full.toJson()), full);

    const Price empty = Price::fromJson({});
    EXPECT_EQ(empty, Price{});
    const Price nulls = Price::fromJson({{QStringLiteral("id"), nullptr},
                                         {QStringLiteral("currency"), nullptr},
                                         {QStringLiteral("unit_amount"), nullptr},
                                         {QStringLiteral("active"), nullptr}});
    EXPECT_EQ(nulls, Price{});
}

// No value is coerced: 19.99, "1999", "true", 978 as a currency and 1 as an id each throw
// RecordError.
TEST(PaymentRecords, PriceRefusesValuesOfAnotherType)
{
    const QList<ValueMap> wrong = {
        {{QStringLiteral("unit_amount"), 19.99}},
        {{QStringLiteral("unit_amount"), QStringLiteral("1999")}},
        {{QStringLiteral("active"), QStringLiteral("true")}},
        {{QStringLiteral("currency"), qint64(978)}},
        {{QStringLiteral("id"), qint64(1)}},
    };
    for (const ValueMap &document : wrong)
        EXPECT_THROW(Price::fromJson(document), RecordError)
            << Value(document).toDebugString().toStdString();
}

// Prices come from the third argument, not from the map, and toJson keeps them in the given order
// as a list of their own maps.
TEST(PaymentRecords, ProductMapFormHoldsItsPricesInOrder)
{
    const Price first{QStringLiteral("p1"), QStringLiteral("eur"), 100, true};
    const Price second{QStringLiteral("p2"), QStringLiteral("eur"), 200, false};
    const Product product = Product::fromJson(
        QStringLiteral("prod_1"),
        {{QStringLiteral("name"), QStringLiteral("1 GB")}, {QStringLiteral("active"), true}},
        {first, second});
    EXPECT_EQ(product.description, QString());
    const ValueMap map = product.toJson();
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("name"),
                                       QStringLiteral("description"), QStringLiteral("prices")}));
    EXPECT_EQ(map.value(QStringLiteral("prices")),
              Value(qv::ValueList{first.toJson(), second.toJson()}));
    EXPECT_THROW(Product::fromJson(QStringLiteral("x"), {{QStringLiteral("name"), qint64(1)}}, {}),
                 RecordError);
}

// 1700000000 seconds becomes 1700000000000 ms in local time. Only the exact lowercase "paid"
// counts as paid. period_end must be an integer that the reader accepts: null, a double, a numeric
// string, the largest qint64 and a missing key all throw.
TEST(PaymentRecords, InvoiceTakesPeriodEndAsSecondsAndPaidOnlyForPaid)
{
    const Invoice paid = Invoice::fromJson({{QStringLiteral("period_end"), qint64(1700000000)},
                                            {QStringLiteral("status"), QStringLiteral("paid")}});
    EXPECT_EQ(paid.period.toMSecsSinceEpoch(), qint64(1700000000) * 1000);
    EXPECT_EQ(paid.period.timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(paid.paid);
    for (const Value &status :
         {Value(QStringLiteral("open")), Value(QStringLiteral("Paid")), Value(), Value(true)}) {
        EXPECT_FALSE(Invoice::fromJson({{QStringLiteral("period_end"), qint64(1)},
                                        {QStringLiteral("status"), status}})
                         .paid);
    }
    EXPECT_FALSE(Invoice::fromJson({{QStringLiteral("period_end"), qint64(1)}}).paid);
    for (const Value &period : {Value(), Value(1.7e9), Value(QStringLiteral("1700000000")),
                                Value(std::numeric_limits<qint64>::max())}) {
        EXPECT_THROW(Invoice::fromJson({{QStringLiteral("period_end"), period}}), RecordError)
            << period.toDebugString().toStdString();
    }
    EXPECT_THROW(Invoice::fromJson({}), RecordError);
}

// Day overflow rolls forward: 31 March minus one month is 31 February, which becomes 3 March in
// 2025 and 2 March in the leap year 2024. In the same way 31 July minus three months is 31 April,
// which becomes 1 May. Milliseconds are dropped, so .456 comes back as .000.
TEST(PaymentRecords, MonthsAgoRollOverAsCalendarArithmetic)
{
    const LocalZone zone(berlinRule);
    struct Case
    {
        const char *now;
        const char *oneMonthAgo;
        const char *threeMonthsAgo;
    };
    const Case cases[] = {
        {"2025-03-31T10:20:30.456", "2025-03-03T10:20:30.000", "2024-12-31T10:20:30.000"},
        {"2024-03-31T10:20:30.000", "2024-03-02T10:20:30.000", "2023-12-31T10:20:30.000"},
        {"2025-05-31T23:59:59.999", "2025-05-01T23:59:59.000", "2025-03-03T23:59:59.000"},
        {"2025-01-15T08:00:00.000", "2024-12-15T08:00:00.000", "2024-10-15T08:00:00.000"},
        {"2025-02-28T00:00:00.000", "2025-01-28T00:00:00.000", "2024-11-28T00:00:00.000"},
        {"2024-07-31T12:00:00.000", "2024-07-01T12:00:00.000", "2024-05-01T12:00:00.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        const QDateTime now = local(c.now);
        ASSERT_TRUE(now.isValid());
        EXPECT_EQ(shown(PaymentStatus::oneMonthAgo(now)), shown(local(c.oneMonthAgo)));
        EXPECT_EQ(shown(PaymentStatus::threeMonthsAgo(now)), shown(local(c.threeMonthsAgo)));
    }
    // Summer time in the result and none in now: the wall-clock time is kept.
    EXPECT_EQ(shown(PaymentStatus::threeMonthsAgo(local("2025-01-10T09:00:00.000"))),
              shown(local("2024-10-10T09:00:00.000")));
}

// Empty gives 3. As the cases show, unpaid invoices count only when they are strictly newer than
// three months ago, future ones included. A paid invoice strictly newer than one month ago makes
// the result 0, while one at or older than that bound changes nothing. In the bounds case only the
// unpaid invoice two days old is counted, so the result is 1.
TEST(PaymentRecords, StatusFromInvoicesWalksThemOldestFirst)
{
    const LocalZone zone(berlinRule);
    const QDateTime now = local("2025-06-20T12:00:00.000");
    const auto at = [&now](qint64 days, bool paid) {
        return Invoice{now.addDays(days), paid};
    };
    const QDateTime oneMonth = PaymentStatus::oneMonthAgo(now);
    const QDateTime threeMonths = PaymentStatus::threeMonthsAgo(now);
    struct Case
    {
        const char *what;
        QList<Invoice> invoices;
        int status;
    };
    const QList<Case> cases = {
        {"no invoices", {}, 3},
        {"a recent paid one drops the unpaid before it",
         {at(-60, false), at(-35, false), at(-14, true)},
         0},
        {"two unpaid within three months", {at(-60, false), at(-35, false)}, 2},
        {"two unpaid four months ago", {at(-122, false), at(-120, false)}, 0},
        {"an unpaid one in the future counts", {at(10, false)}, 1},
        {"the walk stops at the paid one", {at(-14, true), at(-1, false)}, 0},
        {"a paid one older than a month stops nothing", {at(-40, true), at(-14, false)}, 1},
        {"both bounds are strict",
         {Invoice{threeMonths, false}, Invoice{oneMonth, true}, at(-2, false)},
         1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaymentStatus::fromInvoices(c.invoices, now), c.status) << c.what;
}
