/*
 * Tests the PaymentRecords reads (products, Stripe id by email, subscription id, free-user check
 * and payment status) through the client Firestore, against an embedded backend whose
 * DocumentStore the test writes to directly. Each test builds a fresh environment, a CrashRecorder
 * on its native messenger, and a Clock pinned to a fixed local noon, so invoice ages are counted
 * from a known now. failNext injects a failure into one operation on one path; the tests then
 * check the fallback value, the report lines and the custom keys that were recorded.
 */
#include "../db_schema/localzone.h"
#include "payments_testloop.h"
#include "services_crashrecorder.h"

#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/database/firestore.h>
#include <db_services/clock/clock.h>
#include <db_services/payments/paymentrecords.h>
#include <gtest/gtest.h>
#include <memory>

using qv::Timestamp;
using qv::Value;
using qv::ValueMap;
using qv::backend::DocumentStore;
using qv::backend::Operation;
using qv::client::Firestore;
using qv::test::BackendTestEnvironment;

namespace {

/// The payment reads against the embedded backend behind the real channels, with a recording
/// crash reporter and "now" pinned to a local noon.
class PaymentReadsTest : public ::testing::Test
{
protected:
    // The environment comes first, because the recorder uses its native messenger and the store
    // opens its data folder.
    void SetUp() override
    {
        ensurePaymentsTestApplication();
        m_env = std::make_unique<BackendTestEnvironment>();
        m_recorder = std::make_unique<CrashRecorder>(m_env->nativeMessenger());
        m_store = DocumentStore::openShared(m_env->dataFolder());
        // The source returns the same instant on every call, so the reads and putInvoice agree on
        // now.
        Clock::setSource([] { return Timestamp::fromDateTime(now()); });
    }

    // The Clock source is reset first and the environment is released last, after the store and
    // recorder that depend on it.
    void TearDown() override
    {
        Clock::setSource({});
        m_store.reset();
        m_recorder.reset();
        m_env.reset();
    }

    static QDateTime now() { return QDateTime(QDate(2026, 6, 20), QTime(12, 0), Qt::LocalTime); }

    // Runs the task to completion through the environment, so each test reads like synchronous
    // code.
    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return BackendTestEnvironment::await(std::move(task));
    }

    static Firestore *database() { return Firestore::instance(); }

    // Writes go straight into the store, bypassing the client, so a test can build any document
    // shape, including ones the reads must refuse.
    void put(const QString &path, const ValueMap &data) { m_store->set(path, data); }

    // stripeId is passed as a Value so that a test can store null, as it does for the second
    // customer.
    void putCustomer(const QString &id, const QString &email, const Value &stripeId)
    {
        put(QStringLiteral("customers/") + id,
            {{QStringLiteral("email"), email}, {QStringLiteral("stripeId"), stripeId}});
    }

    // Every invoice goes under customer c1 and subscription sub_1. period_end is stored in seconds
    // relative to the pinned now, so -35 means 35 days earlier. Reusing an id overwrites that
    // invoice.
    void putInvoice(const QString &id, qint64 daysFromNow, const QString &status)
    {
        put(QStringLiteral("customers/c1/subscriptions/sub_1/invoices/") + id,
            {{QStringLiteral("period_end"), now().addDays(daysFromNow).toSecsSinceEpoch()},
             {QStringLiteral("status"), status}});
    }

    // The recorder is settled before reading, because reports arrive over the channel.
    QStringList reportLines()
    {
        m_recorder->settle();
        return m_recorder->lines();
    }

    QList<QPair<QString, QString>> customKeys()
    {
        m_recorder->settle();
        return m_recorder->customKeys();
    }

    LocalZone m_zone{berlinRule};
    std::unique_ptr<BackendTestEnvironment> m_env;
    std::unique_ptr<CrashRecorder> m_recorder;
    std::shared_ptr<DocumentStore> m_store;
};

} // namespace

// An empty collection gives an empty list, and the inactive prod_c is dropped. Products come back
// ordered by id, prod_a before prod_b, whatever order they were written in. All prices are kept,
// inactive ones included, and a missing description reads as an empty string.
TEST_F(PaymentReadsTest, ReadProductsGivesTheActiveOnesWithAllTheirPrices)
{
    EXPECT_TRUE(await(PaymentRecords::readProducts(database())).isEmpty());

    put(QStringLiteral("products/prod_b"),
        {{QStringLiteral("active"), true}, {QStringLiteral("name"), QStringLiteral("5 GB")}});
    put(QStringLiteral("products/prod_a"),
        {{QStringLiteral("active"), true},
         {QStringLiteral("name"), QStringLiteral("1 GB")},
         {QStringLiteral("description"), QStringLiteral("Basic")}});
    put(QStringLiteral("products/prod_c"),
        {{QStringLiteral("active"), false}, {QStringLiteral("name"), QStringLiteral("old")}});
    put(QStringLiteral("products/prod_a/prices/price_2"),
        {{QStringLiteral("currency"), QStringLiteral("eur")}, {QStringLiteral("active"), false}});
    put(QStringLiteral("products/prod_a/prices/price_1"),
        {{QStringLiteral("unit_amount"), qint64(499)},
         {QStringLiteral("currency"), QStringLiteral("eur")},
         {QStringLiteral("active"), true},
         {QStringLiteral("id"), QStringLiteral("stored_id")}});

    const QList<Product> products = await(PaymentRecords::readProducts(database()));
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(products[0].id, QStringLiteral("prod_a"));
    EXPECT_EQ(products[0].name, QStringLiteral("1 GB"));
    EXPECT_EQ(products[0].description, QStringLiteral("Basic"));
    // The price with a stored "id" field reports that value, stored_id, instead of its document id
    // price_1; price_2 has no id field and no unit_amount, so it gets its document id and an
    // amount of 0.
    const QList<Price> expectedPrices = {
        {QStringLiteral("stored_id"), QStringLiteral("eur"), 499, true},
        {QStringLiteral("price_2"), QStringLiteral("eur"), 0, false},
    };
    EXPECT_EQ(products[0].prices, expectedPrices);
    EXPECT_EQ(products[1].id, QStringLiteral("prod_b"));
    EXPECT_EQ(products[1].description, QString());
    EXPECT_TRUE(products[1].prices.isEmpty());
    EXPECT_TRUE(reportLines().isEmpty());
}

// One price with a fractional unit_amount empties the whole result and is reported naming the
// field. After that price is removed, the injected failure empties only the next read, and the
// read after it sees both products.
TEST_F(PaymentReadsTest, ReadProductsFailsAsAWholeOnOneBadPriceOrARefusedQuery)
{
    put(QStringLiteral("products/prod_a"), {{QStringLiteral("active"), true}});
    put(QStringLiteral("products/prod_b"), {{QStringLiteral("active"), true}});
    put(QStringLiteral("products/prod_b/prices/p"), {{QStringLiteral("unit_amount"), 4.99}});
    EXPECT_TRUE(await(PaymentRecords::readProducts(database())).isEmpty());

    m_store->remove(QStringLiteral("products/prod_b/prices/p"));
    m_store->failNext(Operation::Query, QStringLiteral("products"), QStringLiteral("unavailable"));
    EXPECT_TRUE(await(PaymentRecords::readProducts(database())).isEmpty());
    EXPECT_EQ(await(PaymentRecords::readProducts(database())).size(), 2);

    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("findManyProducts failed with Error: ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("unit_amount")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", at DBServices::readProducts")));
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("findManyProducts failed with Error: [database/unavailable]")));
    EXPECT_TRUE(customKeys().isEmpty());
    EXPECT_TRUE(m_recorder->userIdentifiers().isEmpty());
}

// The address must match exactly, case included. A null stripeId gives nullopt without a report,
// but a customer lacking the field gives nullopt with a report and a "User email" custom key.
TEST_F(PaymentReadsTest, FindStripeIdMatchesTheAddressExactly)
{
    putCustomer(QStringLiteral("c1"), QStringLiteral("ann@example.com"), QStringLiteral("cus_1"));
    putCustomer(QStringLiteral("c2"), QStringLiteral("bob@example.com"), Value());
    put(QStringLiteral("customers/c3"),
        {{QStringLiteral("email"), QStringLiteral("cy@example.com")}});

    EXPECT_EQ(await(PaymentRecords::findStripeId(database(), QStringLiteral("ann@example.com"))),
              QStringLiteral("cus_1"));
    EXPECT_EQ(await(PaymentRecords::findStripeId(database(), QStringLiteral("Ann@example.com"))),
              std::nullopt);
    EXPECT_EQ(await(PaymentRecords::findStripeId(database(), QStringLiteral("bob@example.com"))),
              std::nullopt);
    EXPECT_TRUE(reportLines().isEmpty());

    // A customer without the field is a failure, not a customer without an id.
    EXPECT_EQ(await(PaymentRecords::findStripeId(database(), QStringLiteral("cy@example.com"))),
              std::nullopt);
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("findcustomerByEmail failed with Error: ")));
    EXPECT_EQ(customKeys(), (QList<QPair<QString, QString>>{
                                {QStringLiteral("User email"), QStringLiteral("cy@example.com")}}));
}

// "-" stands for no customer, no active subscription, and a failed query. Among the two active
// subscriptions, sub_b is chosen over sub_c.
TEST_F(PaymentReadsTest, FindSubscriptionIdTakesTheFirstActiveOne)
{
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database(), QStringLiteral("cus_1"))),
              QStringLiteral("-"));
    putCustomer(QStringLiteral("c1"), QStringLiteral("ann@example.com"), QStringLiteral("cus_1"));
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database(), QStringLiteral("cus_1"))),
              QStringLiteral("-"));
    put(QStringLiteral("customers/c1/subscriptions/sub_a"),
        {{QStringLiteral("status"), QStringLiteral("canceled")}});
    put(QStringLiteral("customers/c1/subscriptions/sub_b"),
        {{QStringLiteral("status"), QStringLiteral("active")}});
    put(QStringLiteral("customers/c1/subscriptions/sub_c"),
        {{QStringLiteral("status"), QStringLiteral("active")}});
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database(), QStringLiteral("cus_1"))),
              QStringLiteral("sub_b"));
    EXPECT_TRUE(reportLines().isEmpty());

    m_store->failNext(Operation::Query, QStringLiteral("customers/c1/subscriptions"),
                      QStringLiteral("unavailable"));
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database(), QStringLiteral("cus_1"))),
              QStringLiteral("-"));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("findSubscriptionId failed with Error: ")));
    EXPECT_EQ(customKeys(), (QList<QPair<QString, QString>>{
                                {QStringLiteral("Stripe Customer Id"), QStringLiteral("cus_1")}}));
}

// The lookup is case-sensitive; a failed query gives false, is reported, and records the address
// under the key "customerId".
TEST_F(PaymentReadsTest, IsFreeUserLooksTheAddressUp)
{
    put(QStringLiteral("freeusers/any"),
        {{QStringLiteral("email"), QStringLiteral("free@example.com")}});
    EXPECT_TRUE(await(PaymentRecords::isFreeUser(database(), QStringLiteral("free@example.com"))));
    EXPECT_FALSE(await(PaymentRecords::isFreeUser(database(), QStringLiteral("FREE@example.com"))));
    EXPECT_TRUE(reportLines().isEmpty());

    m_store->failNext(Operation::Query, QStringLiteral("freeusers"), QStringLiteral("unavailable"));
    EXPECT_FALSE(await(PaymentRecords::isFreeUser(database(), QStringLiteral("free@example.com"))));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("isFreeUser failed with Error: ")));
    EXPECT_EQ(customKeys(), (QList<QPair<QString, QString>>{{QStringLiteral("customerId"),
                                                             QStringLiteral("free@example.com")}}));
}

// Trace: no customer gives 0, and a customer without invoices gives 3. Two open invoices 35 and 60
// days old give 2; a paid one 14 days old drops that to 0. Moving it back to 125 days and adding a
// draft 10 days ahead gives 3: the two open ones, plus the future one.
TEST_F(PaymentReadsTest, CheckPaymentStatusCountsTheStoredInvoicesAtThePinnedNow)
{
    const auto status = [] {
        return await(PaymentRecords::checkPaymentStatus(database(), QStringLiteral("cus_1"),
                                                        QStringLiteral("sub_1")));
    };
    EXPECT_EQ(status(), 0); // no such customer
    putCustomer(QStringLiteral("c1"), QStringLiteral("ann@example.com"), QStringLiteral("cus_1"));
    EXPECT_EQ(status(), 3); // no invoices

    putInvoice(QStringLiteral("a"), -35, QStringLiteral("open"));
    putInvoice(QStringLiteral("b"), -60, QStringLiteral("open"));
    EXPECT_EQ(status(), 2);
    putInvoice(QStringLiteral("c"), -14, QStringLiteral("paid"));
    EXPECT_EQ(status(), 0);
    putInvoice(QStringLiteral("c"), -125, QStringLiteral("paid"));
    putInvoice(QStringLiteral("d"), 10, QStringLiteral("draft"));
    EXPECT_EQ(status(), 3); // two within three months plus one in the future
    EXPECT_TRUE(reportLines().isEmpty());
}

// A failed Get on invoice b alone turns the whole status into 0, so each invoice is fetched by its
// own read. A period_end stored as a string also gives 0, and the report names the field.
TEST_F(PaymentReadsTest, CheckPaymentStatusReadsEachInvoiceAfreshAndFailsToZero)
{
    putCustomer(QStringLiteral("c1"), QStringLiteral("ann@example.com"), QStringLiteral("cus_1"));
    putInvoice(QStringLiteral("a"), -35, QStringLiteral("open"));
    putInvoice(QStringLiteral("b"), -40, QStringLiteral("open"));

    m_store->failNext(Operation::Get, QStringLiteral("customers/c1/subscriptions/sub_1/invoices/b"),
                      QStringLiteral("unavailable"));
    EXPECT_EQ(await(PaymentRecords::checkPaymentStatus(database(), QStringLiteral("cus_1"),
                                                       QStringLiteral("sub_1"))),
              0);
    put(QStringLiteral("customers/c1/subscriptions/sub_1/invoices/b"),
        {{QStringLiteral("period_end"), QStringLiteral("1700000000")}});
    EXPECT_EQ(await(PaymentRecords::checkPaymentStatus(database(), QStringLiteral("cus_1"),
                                                       QStringLiteral("sub_1"))),
              0);

    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("checkPaymentStatus failed with Error: [database/unavailable]")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("period_end")));
    EXPECT_EQ(customKeys().value(0),
              (QPair<QString, QString>{QStringLiteral("customerId"), QStringLiteral("cus_1")}));
}
