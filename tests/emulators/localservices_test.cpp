#include "httptestclient.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <emulators/conversionservice.h>
#include <emulators/localservices.h>
#include <emulators/paymentbackend.h>
#include <gtest/gtest.h>

using qv::emulators::LocalServices;
using qv::test::BackendTestEnvironment;

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QUrl loopback(quint16 port, const QString &path)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

QString writeKeyFile(const QTemporaryDir &dir, const QByteArray &json)
{
    const QString path = dir.filePath(QStringLiteral("cloudconvert.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(json);
    return path;
}

BackendTestEnvironment::Options servicesAt(quint16 paymentPort, quint16 conversionPort,
                                           const QString &paymentHost = {})
{
    BackendTestEnvironment::Options options;
    options.adjustSettings = [=](qv::deployment::DeploymentSettings &settings) {
        settings.createSubscriptionUrl =
            loopback(paymentPort, QStringLiteral("/createSubscription"));
        if (!paymentHost.isEmpty())
            settings.createSubscriptionUrl.setHost(paymentHost);
        settings.conversionServiceUrl = loopback(conversionPort, QStringLiteral("/"));
    };
    return options;
}

} // namespace

TEST(LocalServices, ServeTheDeploymentsLoopbackAddressesAndAnswerNewAccounts)
{
    const quint16 paymentPort = freePort();
    const quint16 conversionPort = freePort();
    BackendTestEnvironment env(servicesAt(paymentPort, conversionPort));
    QTemporaryDir dir;
    const QString keyFile = writeKeyFile(dir, R"({"cloudconvert_api_key": "local-key"})");

    QStringList warnings;
    auto services =
        LocalServices::start(*env.app(), keyFile, &warnings, std::chrono::milliseconds(0));
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(QLatin1Char('\n')));
    ASSERT_NE(services->paymentBackend(), nullptr);
    ASSERT_NE(services->conversionService(), nullptr);
    EXPECT_EQ(services->paymentBackend()->port(), paymentPort);

    // A sign-up through the client gets the customer record the payment back end would write.
    const qv::client::AuthUser user =
        BackendTestEnvironment::await(qv::client::Auth::instance().createUserWithEmailAndPassword(
            QStringLiteral("new@example.com"), QStringLiteral("secret1")));
    auto store = qv::backend::DocumentStore::openShared(env.dataFolder());
    const QString path = QStringLiteral("customers/") + user.uid;
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return store->get(path).exists; }));
    EXPECT_EQ(store->get(path).data.value(QStringLiteral("email")).toString(),
              QStringLiteral("new@example.com"));

    // The conversion stand-in holds the asset's key: a request without it is refused.
    HttpTestClient http;
    const auto answer = http.get(loopback(conversionPort, QStringLiteral("/v2/jobs/none")));
    EXPECT_EQ(answer.status, 401);
}

TEST(LocalServices, LeaveRealServicesAndAMissingKeyAlone)
{
    BackendTestEnvironment env(
        servicesAt(freePort(), freePort(), QStringLiteral("pay.example.com")));
    QTemporaryDir dir;
    QStringList warnings;
    auto services =
        LocalServices::start(*env.app(), dir.filePath(QStringLiteral("missing.json")), &warnings);
    EXPECT_EQ(services->paymentBackend(), nullptr);
    EXPECT_EQ(services->conversionService(), nullptr);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("conversion service not started")));
}
