#include "httptestclient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <backend/database/documentstore.h>
#include <emulators/paymentbackend.h>
#include <gtest/gtest.h>

using qv::backend::DocumentQuery;
using qv::backend::DocumentStore;
using qv::emulators::PaymentBackend;
using qv::emulators::PaymentBackendOptions;
using Function = PaymentBackend::Function;

namespace {

// The fixed instant the back end's clock returns, so invoice periods can be compared exactly.
const QDateTime pinnedNow(QDate(2026, 3, 31), QTime(10, 0), Qt::UTC);
const QByteArray basicPrice = "price_plan1_monthly";
const QByteArray standardPrice = "price_plan2_monthly";
// The key the loopback accounts trigger expects as a Bearer token.
const QByteArray accountsKey = "accounts-key-of-the-test";

QString errorStatus(const HttpAnswer &answer)
{
    // Reads error.status from an answer; any missing level along the way gives an empty string.
    return answer.json()
        .value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("status"))
        .toString();
}

// Payment pages carry session ids in their addresses: kept out of caches, referrers and frames
// as every page of the system's own.
void expectPrivatePage(const HttpAnswer &page)
{
    EXPECT_EQ(page.header("Cache-Control"), "no-store");
    EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    // The policy must both forbid framing and start from default-src 'none'.
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
    EXPECT_TRUE(page.header("Content-Security-Policy").startsWith("default-src 'none'"));
}

class PaymentBackendTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static locals make argc, argv and the application outlive every test of the suite;
        // QCoreApplication needs its argc and argv to stay valid for its whole life.
        static int argc = 1;
        static char name[] = "emulators_payment_tests";
        static char *argv[] = {name, nullptr};
        // Constructed only once, on the first suite setup, because a process holds a single core
        // application.
        static QCoreApplication app(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Each test opens its store in its own temporary folder, so no documents carry over
        // between tests.
        m_store = DocumentStore::open(m_dir.path());
        startBackend();
    }

    // Kept apart from SetUp so a test can destroy the back end and start a new one on the same
    // store.
    void startBackend()
    {
        PaymentBackendOptions options;
        // Even with zero delay the record is written later through the event loop, as
        // WritesTheCustomerRecordOfANewAccountOnce checks.
        options.customerDelay = std::chrono::milliseconds(0);
        options.accountsKey = accountsKey;
        options.clock = [] {
            return pinnedNow;
        };
        m_backend = std::make_unique<PaymentBackend>(m_store, options);
        QString error;
        // A fatal assertion here returns only from this helper; the test is marked failed, and
        // gtest skips the test body when this fails inside SetUp.
        ASSERT_TRUE(m_backend->start(&error)) << error.toStdString();
    }

    // The customer record the back end writes for a new account, as sign-up waits for it.
    QString newCustomer(const QString &uid, const QString &email)
    {
        // The spy is attached before accountCreated so that a signal fired during the call is not
        // missed.
        QSignalSpy ready(m_backend.get(), &PaymentBackend::customerReady);
        EXPECT_TRUE(m_backend->accountCreated(uid, email));
        EXPECT_TRUE(ready.wait(5000));
        // Gives the record's stripeId, or an empty string when no record was written.
        return m_store->get(QStringLiteral("customers/") + uid)
            .data.value(QStringLiteral("stripeId"))
            .toString();
    }

    HttpAnswer call(Function function, const QByteArray &json)
    {
        return m_client.postJson(m_backend->functionUrl(function), json);
    }

    // The body the application sends: compact, members in its order.
    static QByteArray createBody(const QString &customerId, const QByteArray &priceId)
    {
        // customerId and priceId are inserted without escaping, so they must hold no quote or
        // backslash.
        return "{\"data\":{\"customerId\":\"" + customerId.toUtf8() + "\",\"priceId\":\"" +
               priceId +
               "\",\"locale\":\"de\",\"successUrl\":\"https://quorvel.test/success.html\","
               "\"cancelUrl\":\"https://quorvel.test/cancel.html\"}}";
    }

    QUrl checkoutUrl(const QString &customerId, const QByteArray &priceId)
    {
        const HttpAnswer answer =
            call(Function::CreateSubscription, createBody(customerId, priceId));
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        // Gives an empty URL when result.url is absent, as in an error answer.
        return QUrl(answer.json()
                        .value(QLatin1String("result"))
                        .toObject()
                        .value(QLatin1String("url"))
                        .toString());
    }

    qv::backend::QueryResult subscriptions(const QString &uid)
    {
        return m_store->query(
            DocumentQuery(QStringLiteral("customers/") + uid + QStringLiteral("/subscriptions")));
    }

    // Runs a checkout to the end and gives the new subscription's id.
    QString subscribe(const QString &uid, const QString &customerId, const QByteArray &priceId)
    {
        const QUrl checkout = checkoutUrl(customerId, priceId);
        // An empty POST to the checkout URL plus /pay completes the payment and is answered with a
        // 303 redirect.
        const HttpAnswer paid =
            m_client.post(QUrl(checkout.toString() + QStringLiteral("/pay")), {});
        EXPECT_EQ(paid.status, 303);
        const auto all = subscriptions(uid);
        // Takes the last subscription the query returns; for a customer with a single checkout
        // that is the new one. With none, it returns an empty id.
        return all.isEmpty() ? QString() : all.last().id;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<DocumentStore> m_store;
    std::unique_ptr<PaymentBackend> m_backend;
    HttpTestClient m_client;
};

TEST_F(PaymentBackendTest, SeedsThreePlansInQueryOrderOnlyOnFirstStart)
{
    // Only active products count, and the query order must list the plans by rising storage size.
    const auto products = m_store->query(
        DocumentQuery(QStringLiteral("products")).whereEqualTo(QStringLiteral("active"), true));
    ASSERT_EQ(products.size(), 3);
    const QStringList descriptions{QStringLiteral("1 GB storage"), QStringLiteral("5 GB storage"),
                                   QStringLiteral("10 GB storage")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(products[i].data.value(QStringLiteral("description")).toString(),
                  descriptions[i]);
        const auto prices = m_store->query(DocumentQuery(
            QStringLiteral("products/") + products[i].id + QStringLiteral("/prices")));
        ASSERT_EQ(prices.size(), 1);
        EXPECT_TRUE(prices[0].data.value(QStringLiteral("unit_amount")).isInt());
        EXPECT_EQ(prices[0].data.value(QStringLiteral("currency")).toString(),
                  QStringLiteral("usd"));
        EXPECT_EQ(prices[0].data.value(QStringLiteral("active")), qv::Value(true));
    }

    // A restart keeps what is there, also a plan someone changed.
    m_store->update(QStringLiteral("products/") + products[0].id,
                    qv::ValueMap{{QStringLiteral("name"), QStringLiteral("Renamed")}});
    m_backend.reset();
    startBackend();
    const auto again = m_store->query(DocumentQuery(QStringLiteral("products")));
    ASSERT_EQ(again.size(), 3);
    // The unfiltered query must still return the renamed plan first, so nothing was reseeded.
    EXPECT_EQ(again[0].data.value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
}

TEST_F(PaymentBackendTest, WritesTheCustomerRecordOfANewAccountOnce)
{
    // Not at once: the record appears only after the delay, through the event loop.
    QSignalSpy ready(m_backend.get(), &PaymentBackend::customerReady);
    ASSERT_TRUE(
        m_backend->accountCreated(QStringLiteral("uid1"), QStringLiteral("ann@example.com")));
    // Right after accountCreated the record is not there yet.
    EXPECT_FALSE(m_store->get(QStringLiteral("customers/uid1")).exists);
    ASSERT_TRUE(ready.wait(5000));

    const auto customer = m_store->get(QStringLiteral("customers/uid1"));
    ASSERT_TRUE(customer.exists);
    EXPECT_EQ(customer.data.value(QStringLiteral("email")).toString(),
              QStringLiteral("ann@example.com"));
    const QString stripeId = customer.data.value(QStringLiteral("stripeId")).toString();
    EXPECT_TRUE(stripeId.startsWith(QStringLiteral("cus_")));
    // The second argument of customerReady carries the id that was written to the record.
    EXPECT_EQ(ready.first().at(1).toString(), stripeId);

    // The loopback trigger writes records only for a caller with the key.
    const QUrl accounts = m_backend->baseUrl().resolved(QUrl(QStringLiteral("/emulator/accounts")));
    const QByteArray eve = R"({"data":{"uid":"uidEve","email":"eve@example.com"}})";
    // Four refused header sets: no header, an empty bearer token, a token one byte short, and the
    // key without the Bearer scheme.
    const HttpTestClient::Headers badKeys[] = {
        {},
        {{"Authorization", "Bearer "}},
        {{"Authorization", "Bearer " + accountsKey.chopped(1)}},
        {{"Authorization", accountsKey}},
    };
    for (const HttpTestClient::Headers &headers : badKeys) {
        const HttpAnswer refused = m_client.postJson(accounts, eve, headers);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(errorStatus(refused), QStringLiteral("UNAUTHENTICATED"));
    }

    // The same account again, now through the loopback trigger: the customer id stays.
    const HttpAnswer trigger =
        m_client.postJson(accounts, R"({"data":{"uid":"uid1","email":"ann@example.com"}})",
                          {{"Authorization", "Bearer " + accountsKey}});
    EXPECT_EQ(trigger.status, 200);
    // The record may have been written while the answer was awaited.
    ASSERT_TRUE(ready.size() == 2 || ready.wait(5000));
    // A repeated account keeps its first customer id rather than getting a new one.
    EXPECT_EQ(m_store->get(QStringLiteral("customers/uid1"))
                  .data.value(QStringLiteral("stripeId"))
                  .toString(),
              stripeId);

    // None of the refused trigger calls wrote a record.
    EXPECT_FALSE(m_store->get(QStringLiteral("customers/uidEve")).exists);

    // An id that would reach into another path is refused.
    EXPECT_FALSE(m_backend->accountCreated(QStringLiteral("../products/x"),
                                           QStringLiteral("eve@example.com")));
    // An email made only of blanks is refused as well.
    EXPECT_FALSE(m_backend->accountCreated(QStringLiteral("uid2"), QStringLiteral("  ")));
}

TEST_F(PaymentBackendTest, CompletedCheckoutGivesAnActiveSubscriptionWithAPaidInvoice)
{
    const QString customerId =
        newCustomer(QStringLiteral("uid1"), QStringLiteral("a<b>@example.com"));
    const QUrl checkout = checkoutUrl(customerId, standardPrice);
    // The checkout runs on the back end's own loopback address and port.
    EXPECT_EQ(checkout.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(checkout.port(), m_backend->port());
    // Creating a checkout alone writes no subscription.
    EXPECT_TRUE(subscriptions(QStringLiteral("uid1")).isEmpty());

    const HttpAnswer page = m_client.get(checkout);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Standard"));
    // standardPrice is shown as the Standard plan at 4.99 USD.
    EXPECT_TRUE(page.body.contains("4.99 USD"));
    EXPECT_TRUE(page.body.contains("a&lt;b&gt;@example.com"));
    EXPECT_FALSE(page.body.contains("<b>"));
    expectPrivatePage(page);
    // The forms post here and are sent on to the caller's pages.
    EXPECT_TRUE(page.header("Content-Security-Policy")
                    .contains("form-action 'self' https://quorvel.test;"));
    // Pages other than the checkout carry the private headers too: a path off the server, an
    // unknown session and an unknown path.
    for (const char *other : {"/success.html", "/checkout/cs_unknown", "/no/such/page"}) {
        SCOPED_TRACE(other);
        expectPrivatePage(m_client.get(m_backend->baseUrl().resolved(QUrl(QLatin1String(other)))));
    }

    const HttpAnswer paid = m_client.post(QUrl(checkout.toString() + QStringLiteral("/pay")), {});
    EXPECT_EQ(paid.status, 303);
    // The redirect goes to the successUrl given in createBody.
    EXPECT_EQ(paid.header("Location"), "https://quorvel.test/success.html");

    const auto all = subscriptions(QStringLiteral("uid1"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].id.startsWith(QStringLiteral("sub_")));
    EXPECT_EQ(all[0].data.value(QStringLiteral("status")).toString(), QStringLiteral("active"));
    EXPECT_EQ(all[0].data.value(QStringLiteral("price")).toString(),
              QString::fromLatin1(standardPrice));
    const auto invoices = m_store->query(DocumentQuery(all[0].path + QStringLiteral("/invoices")));
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices[0].data.value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    // period_end is the pinned clock in epoch seconds.
    EXPECT_EQ(invoices[0].data.value(QStringLiteral("period_end")),
              qv::Value(pinnedNow.toSecsSinceEpoch()));

    // A checkout pays once.
    EXPECT_EQ(m_client.post(QUrl(checkout.toString() + QStringLiteral("/pay")), {}).status, 409);
    EXPECT_EQ(subscriptions(QStringLiteral("uid1")).size(), 1);
}

TEST_F(PaymentBackendTest, AbandonedCheckoutReturnsToTheCancelPageAndWritesNothing)
{
    const QString customerId =
        newCustomer(QStringLiteral("uid1"), QStringLiteral("ann@example.com"));
    const QUrl checkout = checkoutUrl(customerId, basicPrice);
    const HttpAnswer cancelled =
        m_client.post(QUrl(checkout.toString() + QStringLiteral("/cancel")), {});
    EXPECT_EQ(cancelled.status, 303);
    EXPECT_EQ(cancelled.header("Location"), "https://quorvel.test/cancel.html");
    EXPECT_TRUE(subscriptions(QStringLiteral("uid1")).isEmpty());
    // An unknown session id gives 404.
    EXPECT_EQ(m_client.get(m_backend->baseUrl().resolved(QUrl(QStringLiteral("/checkout/cs_none"))))
                  .status,
              404);
}

TEST_F(PaymentBackendTest, UpdateSwitchesThePriceAndCancelEndsTheSubscription)
{
    const QString customerId =
        newCustomer(QStringLiteral("uid1"), QStringLiteral("ann@example.com"));
    const QString subscriptionId = subscribe(QStringLiteral("uid1"), customerId, basicPrice);
    ASSERT_FALSE(subscriptionId.isEmpty());
    const QString path = QStringLiteral("customers/uid1/subscriptions/") + subscriptionId;
    const QByteArray id = subscriptionId.toUtf8();

    const HttpAnswer updated =
        call(Function::UpdateSubscription, "{\"data\":{\"subscriptionId\":\"" + id +
                                               "\",\"priceId\":\"" + standardPrice + "\"}}");
    EXPECT_EQ(updated.status, 200) << updated.body.toStdString();
    EXPECT_TRUE(updated.json().value(QLatin1String("result")).isObject());
    EXPECT_EQ(m_store->get(path).data.value(QStringLiteral("price")).toString(),
              QString::fromLatin1(standardPrice));
    EXPECT_EQ(m_store->get(path).data.value(QStringLiteral("status")).toString(),
              QStringLiteral("active"));

    const QByteArray cancelBody = "{\"data\":{\"subscriptionId\":\"" + id + "\"}}";
    // Cancelling keeps the subscription document and sets its status to canceled.
    EXPECT_EQ(call(Function::CancelSubscription, cancelBody).status, 200);
    EXPECT_EQ(m_store->get(path).data.value(QStringLiteral("status")).toString(),
              QStringLiteral("canceled"));

    // Nothing more can happen to an ended subscription.
    const HttpAnswer again = call(Function::CancelSubscription, cancelBody);
    // Cancelling a canceled subscription again is a failed precondition with status 400.
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(errorStatus(again), QStringLiteral("FAILED_PRECONDITION"));
    const HttpAnswer lateUpdate =
        call(Function::UpdateSubscription,
             "{\"data\":{\"subscriptionId\":\"" + id + "\",\"priceId\":\"" + basicPrice + "\"}}");
    EXPECT_EQ(lateUpdate.status, 400);
    // The refused update leaves the price at standard.
    EXPECT_EQ(m_store->get(path).data.value(QStringLiteral("price")).toString(),
              QString::fromLatin1(standardPrice));
}

TEST_F(PaymentBackendTest, PortalShowsTheSubscriptionsAndLinksBack)
{
    const QString customerId =
        newCustomer(QStringLiteral("uid1"), QStringLiteral("ann@example.com"));
    subscribe(QStringLiteral("uid1"), customerId, basicPrice);
    const HttpAnswer answer =
        call(Function::CustomerPortal, "{\"data\":{\"customerId\":\"" + customerId.toUtf8() +
                                           "\",\"successUrl\":\"https://payments.test/\"}}");
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QUrl portal(answer.json()
                          .value(QLatin1String("result"))
                          .toObject()
                          .value(QLatin1String("url"))
                          .toString());
    EXPECT_EQ(portal.port(), m_backend->port());

    const HttpAnswer page = m_client.get(portal);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("ann@example.com"));
    // The subscription made above appears on the portal as an active Basic plan.
    EXPECT_TRUE(page.body.contains("Basic"));
    EXPECT_TRUE(page.body.contains("active"));
    EXPECT_TRUE(page.body.contains("href=\"https://payments.test/\""));
    expectPrivatePage(page);
}

TEST_F(PaymentBackendTest, RefusesCallsThatDoNotMatchTheirForm)
{
    const QString customerId =
        newCustomer(QStringLiteral("uid1"), QStringLiteral("ann@example.com"));
    const QByteArray customer = customerId.toUtf8();
    // Each case posts body with the given Content-Type to one function and expects the given HTTP
    // status and error.status text.
    struct Case
    {
        const char *what;
        Function function;
        QByteArray contentType;
        QByteArray body;
        int status;
        const char *errorStatus;
    };
    const QByteArray json = "application/json";
    const Case cases[] = {
        {"wrong content type", Function::CancelSubscription, "text/plain",
         R"({"data":{"subscriptionId":"sub_x"}})", 400, "INVALID_ARGUMENT"},
        {"not JSON", Function::CancelSubscription, json, "{data", 400, "INVALID_ARGUMENT"},
        {"no data member", Function::CancelSubscription, json, R"({"subscriptionId":"sub_x"})", 400,
         "INVALID_ARGUMENT"},
        {"member missing", Function::UpdateSubscription, json,
         R"({"data":{"subscriptionId":"sub_x"}})", 400, "INVALID_ARGUMENT"},
        {"member not a text", Function::CancelSubscription, json,
         R"({"data":{"subscriptionId":7}})", 400, "INVALID_ARGUMENT"},
        {"unknown subscription", Function::CancelSubscription, json,
         R"({"data":{"subscriptionId":"sub_none"}})", 404, "NOT_FOUND"},
        {"subscription id with a path", Function::UpdateSubscription, json,
         R"({"data":{"subscriptionId":"../../x","priceId":"price_plan1_monthly"}})", 404,
         "NOT_FOUND"},
        {"unknown customer", Function::CreateSubscription, json,
         createBody(QStringLiteral("cus_none"), basicPrice), 404, "NOT_FOUND"},
        {"unknown price", Function::CreateSubscription, json, createBody(customerId, "price_none"),
         400, "INVALID_ARGUMENT"},
        {"return address that runs script", Function::CreateSubscription, json,
         "{\"data\":{\"customerId\":\"" + customer +
             R"(","priceId":"price_plan1_monthly","locale":"en",)"
             R"x("successUrl":"javascript:alert(1)","cancelUrl":"https://quorvel.test/c"}})x",
         400, "INVALID_ARGUMENT"},
        {"portal for unknown customer", Function::CustomerPortal, json,
         R"({"data":{"customerId":"cus_none","successUrl":"https://payments.test/"}})", 404,
         "NOT_FOUND"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = m_client.post(m_backend->functionUrl(c.function), c.body,
                                                {{"Content-Type", c.contentType}});
        EXPECT_EQ(answer.status, c.status) << answer.body.toStdString();
        EXPECT_EQ(errorStatus(answer), QString::fromLatin1(c.errorStatus));
    }
    // A GET to a function URL is refused with 400.
    const HttpAnswer get = m_client.get(m_backend->functionUrl(Function::CreateSubscription));
    EXPECT_EQ(get.status, 400);
    // None of the refused calls created a subscription.
    EXPECT_TRUE(
        m_store->query(DocumentQuery(QStringLiteral("customers/uid1/subscriptions"))).isEmpty());
}

TEST_F(PaymentBackendTest, ADatabaseFailureIsAnInternalErrorAnswer)
{
    // Every query under customers fails with "unavailable" until clearFailures is called.
    m_store->failAll(qv::backend::Operation::Query, QStringLiteral("customers"),
                     QStringLiteral("unavailable"));
    const HttpAnswer answer =
        call(Function::CreateSubscription, createBody(QStringLiteral("cus_x"), basicPrice));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(errorStatus(answer), QStringLiteral("INTERNAL"));
    // Reset before the fixture tears down the back end and the store.
    m_store->clearFailures();
}

TEST_F(PaymentBackendTest, ListsAFreeUserOnce)
{
    m_backend->addFreeUser(QStringLiteral("free@example.com"));
    // Adding the same email twice still leaves a single freeusers document.
    m_backend->addFreeUser(QStringLiteral("free@example.com"));
    const auto free = m_store->query(DocumentQuery(QStringLiteral("freeusers")));
    ASSERT_EQ(free.size(), 1);
    EXPECT_EQ(free[0].data.value(QStringLiteral("email")).toString(),
              QStringLiteral("free@example.com"));
}

} // namespace
