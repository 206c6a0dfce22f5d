/*
 * Tests the application's payment functions in two ways: against the local payment back end on an
 * embedded backend environment, and against a scripted HTTP server. The first test wires every
 * function URL into PaymentFunctions and captures each URL the app asks to open through the
 * url_opener method channel. It then follows one account through customer creation, checkout, plan
 * change, portal and cancellation, and requires an empty crash recorder. The second test checks
 * that with no environment set, the function addresses come from the deployment settings file.
 */
#include "payments_scriptedserver.h"
#include "payments_testloop.h"
#include "services_crashrecorder.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/database/firestore.h>
#include <db_services/payments/paymentfunctions.h>
#include <db_services/payments/paymentrecords.h>
#include <emulators/paymentbackend.h>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>
#include <memory>

using qv::client::Firestore;
using qv::emulators::PaymentBackend;
using qv::engine::MethodCall;
using qv::engine::MethodChannel;
using qv::engine::MethodResponder;
using qv::test::BackendTestEnvironment;

namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    // Drives the environment's event loop until the task finishes, so test code can read coroutine
    // results in sequence.
    return BackendTestEnvironment::await(std::move(task));
}

// What the user's browser does on the checkout page: press pay.
QCoro::Task<int> pressPay(QUrl checkout)
{
    QNetworkAccessManager manager;
    // The pay action is a POST to the opened checkout address with /pay appended.
    QNetworkRequest request(QUrl(checkout.toString() + QStringLiteral("/pay")));
    // Manual redirects keep the redirect response itself, so the status returned is the back end's
    // own answer rather than that of the redirect target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.post(request, QByteArray());
    co_await reply;
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

/// The application's payment calls against the local payment back end on the embedded backend:
/// a new account gets its customer record, a checkout opened in the browser completes to an
/// active, paid subscription, and the other functions reach it.
TEST(PaymentStandIn, SignUpCheckoutPortalAndCancellation)
{
    ensurePaymentsTestApplication();
    BackendTestEnvironment env;
    CrashRecorder recorder(env.nativeMessenger());
    qv::emulators::PaymentBackendOptions options;
    options.customerDelay = std::chrono::milliseconds(0);
    PaymentBackend backend(qv::backend::DocumentStore::openShared(env.dataFolder()), options);
    QString error;
    ASSERT_TRUE(backend.start(&error)) << error.toStdString();

    PaymentFunctionSettings settings;
    settings.createSubscriptionUrl =
        backend.functionUrl(PaymentBackend::Function::CreateSubscription);
    settings.updateSubscriptionUrl =
        backend.functionUrl(PaymentBackend::Function::UpdateSubscription);
    settings.cancelSubscriptionUrl =
        backend.functionUrl(PaymentBackend::Function::CancelSubscription);
    settings.customerPortalUrl = backend.functionUrl(PaymentBackend::Function::CustomerPortal);
    settings.checkoutSuccessUrl = backend.checkoutSuccessUrl();
    settings.checkoutCancelUrl = backend.checkoutCancelUrl();
    settings.portalReturnUrl = backend.portalReturnUrl();
    // The settings are captured by value, so the callable holds its own copy.
    PaymentFunctions::setEnvironment({[settings] {
        return settings;
    }});

    QList<QUrl> opened;
    const MethodChannel opener(env.nativeMessenger(), QStringLiteral("quorvel/url_opener"));
    // Every call on the channel is answered with success, and only launch calls record their url
    // argument, which the checkout and portal steps produce.
    opener.setMethodCallHandler([&opened](const MethodCall &call, const MethodResponder &r) {
        if (call.method == QLatin1String("launch"))
            opened.append(QUrl(call.arguments.toMap().value(QStringLiteral("url")).toString()));
        r.success(true);
    });

    Firestore *database = Firestore::instance();
    const QList<Product> plans = await(PaymentRecords::readProducts(database));
    ASSERT_EQ(plans.size(), 3);
    QStringList descriptions;
    for (const Product &plan : plans) {
        descriptions.append(plan.description);
        EXPECT_EQ(plan.prices.size(), 1);
    }
    EXPECT_EQ(descriptions,
              (QStringList{QStringLiteral("1 GB storage"), QStringLiteral("5 GB storage"),
                           QStringLiteral("10 GB storage")}));

    const QString email = QStringLiteral("ann@example.com");
    QSignalSpy ready(&backend, &PaymentBackend::customerReady);
    ASSERT_TRUE(backend.accountCreated(QStringLiteral("uid1"), email));
    // The signal may already have fired inside accountCreated, so the count is checked first and
    // only then the test waits up to 5 seconds.
    ASSERT_TRUE(ready.count() > 0 || ready.wait(5000));
    const std::optional<QString> customerId = await(PaymentRecords::findStripeId(database, email));
    ASSERT_TRUE(customerId.has_value());
    // A dash is what findSubscriptionId gives here for a customer without a subscription, both
    // before checkout and after cancellation.
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database, *customerId)),
              QStringLiteral("-"));

    ASSERT_TRUE(await(PaymentFunctions::createSubscription(*customerId, plans[0].prices[0].id,
                                                           QStringLiteral("en"))));
    ASSERT_EQ(opened.size(), 1);
    // The pay POST must answer 303 and complete the checkout, so that a subscription id appears
    // below.
    EXPECT_EQ(await(pressPay(opened[0])), 303);

    const QString subscriptionId = await(PaymentRecords::findSubscriptionId(database, *customerId));
    EXPECT_NE(subscriptionId, QStringLiteral("-"));
    // A status of 0 is what checkPaymentStatus is expected to give for the active, paid
    // subscription.
    EXPECT_EQ(await(PaymentRecords::checkPaymentStatus(database, *customerId, subscriptionId)), 0);

    // Moves the subscription to the third plan; the portal call after it must open a second URL on
    // the loopback host.
    EXPECT_TRUE(await(PaymentFunctions::updateSubscription(subscriptionId, plans[2].prices[0].id)));
    EXPECT_TRUE(await(PaymentFunctions::updatePaymentInfo(*customerId)));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].host(), QStringLiteral("127.0.0.1"));

    EXPECT_TRUE(await(PaymentFunctions::cancelSubscription(subscriptionId)));
    EXPECT_EQ(await(PaymentRecords::findSubscriptionId(database, *customerId)),
              QStringLiteral("-"));
    // The back end refuses an unknown subscription; that is a refusal, not a failure.
    EXPECT_FALSE(await(PaymentFunctions::cancelSubscription(QStringLiteral("sub_none"))));

    // settle lets pending messages reach the recorder before its lines are checked.
    recorder.settle();
    EXPECT_TRUE(recorder.lines().isEmpty())
        << recorder.lines().join(QLatin1Char('\n')).toStdString();
    // The handler and environment are cleared so that later tests do not inherit them.
    opener.setMethodCallHandler({});
    PaymentFunctions::setEnvironment({});
}

TEST(PaymentSettings, TheAddressesComeFromTheDeploymentSettingsFile)
{
    ensurePaymentsTestApplication();
    auto server = std::make_unique<ScriptedServer>();
    BackendTestEnvironment::Options options;
    options.initializeApp = false; // only the deployment file is needed
    options.adjustSettings = [&server](qv::deployment::DeploymentSettings &settings) {
        settings.cancelSubscriptionUrl = server->url(QStringLiteral("/deployed/cancel"));
    };
    BackendTestEnvironment env(options);
    // An empty environment makes PaymentFunctions use the deployment settings, where
    // adjustSettings pointed cancellation at the scripted server.
    PaymentFunctions::setEnvironment({});
    // The scripted server's default 200 answer must count as a successful cancellation.
    EXPECT_TRUE(await(PaymentFunctions::cancelSubscription(QStringLiteral("sub_1"))));
    ASSERT_EQ(server->requests().size(), 1);
    EXPECT_EQ(server->requests()[0].target, "/deployed/cancel");
    // The server is destroyed while the environment is still alive.
    server.reset();
}
