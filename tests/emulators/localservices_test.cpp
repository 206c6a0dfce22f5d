#include "httptestclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <deployment/deploymentsettingsfile.h>
#include <emulators/conversionservice.h>
#include <emulators/localservices.h>
#include <emulators/paymentbackend.h>
#include <gtest/gtest.h>

using qv::emulators::LocalServices;
using qv::test::BackendTestEnvironment;

namespace {

// Listening on port 0 lets the system pick a free port; the probe closes when it leaves scope, so
// the port is free again when the service binds it.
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

// Member pointers to all seven payment URLs of DeploymentSettings, so the setup and the checks
// treat every payment address the same way.
QUrl qv::deployment::DeploymentSettings::*const paymentUrls[] = {
    &qv::deployment::DeploymentSettings::createSubscriptionUrl,
    &qv::deployment::DeploymentSettings::updateSubscriptionUrl,
    &qv::deployment::DeploymentSettings::cancelSubscriptionUrl,
    &qv::deployment::DeploymentSettings::customerPortalUrl,
    &qv::deployment::DeploymentSettings::checkoutSuccessUrl,
    &qv::deployment::DeploymentSettings::checkoutCancelUrl,
    &qv::deployment::DeploymentSettings::portalReturnUrl,
};

BackendTestEnvironment::Options servicesAt(quint16 paymentPort, quint16 conversionPort,
                                           const QString &paymentHost = {})
{
    BackendTestEnvironment::Options options;
    // Captures ports and host by value, so the lambda stays valid after this function returns.
    options.adjustSettings = [=](qv::deployment::DeploymentSettings &settings) {
        for (const auto member : paymentUrls) {
            (settings.*member).setPort(paymentPort);
            // An empty paymentHost keeps each URL's own host and changes only its port.
            if (!paymentHost.isEmpty())
                (settings.*member).setHost(paymentHost);
        }
        settings.conversionServiceUrl = loopback(conversionPort, QStringLiteral("/"));
    };
    return options;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An absent or unreadable file reads as an empty array, which makes the unchanged-file
    // comparisons still meaningful.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(LocalServices, ServeTheDeploymentsLoopbackAddressesAndAnswerNewAccounts)
{
    const quint16 paymentPort = freePort();
    const quint16 conversionPort = freePort();
    BackendTestEnvironment env(servicesAt(paymentPort, conversionPort));
    QTemporaryDir dir;
    const QString keyFile = writeKeyFile(dir, R"({"cloudconvert_api_key": "local-key"})");

    const QByteArray file = readAll(env.deploymentFile());

    QStringList warnings;
    auto services =
        LocalServices::start(*env.app(), keyFile, &warnings, std::chrono::milliseconds(0));
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(QLatin1Char('\n')));
    ASSERT_NE(services->paymentBackend(), nullptr);
    ASSERT_NE(services->conversionService(), nullptr);
    EXPECT_EQ(services->paymentBackend()->port(), paymentPort);
    EXPECT_EQ(services->conversionService()->port(), conversionPort);
    // When the services got their configured ports, the deployment file stays byte for byte as
    // before.
    EXPECT_EQ(readAll(env.deploymentFile()), file);

    // A sign-up through the client gets the customer record the payment back end would write.
    const qv::client::AuthUser user =
        BackendTestEnvironment::await(qv::client::Auth::instance().createUserWithEmailAndPassword(
            QStringLiteral("new@example.com"), QStringLiteral("secret1")));
    auto store = qv::backend::DocumentStore::openShared(env.dataFolder());
    const QString path = QStringLiteral("customers/") + user.uid;
    // The customer record is written asynchronously, so the test spins the loop until it exists.
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return store->get(path).exists; }));
    EXPECT_EQ(store->get(path).data.value(QStringLiteral("email")).toString(),
              QStringLiteral("new@example.com"));

    // The conversion stand-in holds the asset's key: a request without it is refused.
    HttpTestClient http;
    const auto answer = http.get(loopback(conversionPort, QStringLiteral("/v2/jobs/none")));
    // The path names no real job; the 401 shows that the service runs and checks its key.
    EXPECT_EQ(answer.status, 401);
}

TEST(LocalServices, MoveToFreePortsWhenTheirsAreTakenAndTellTheDeploymentFile)
{
    QTcpServer paymentSquatter;
    QTcpServer conversionSquatter;
    // Listening without a port takes a free one; the squatters hold these ports so the services
    // cannot use them.
    ASSERT_TRUE(paymentSquatter.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(conversionSquatter.listen(QHostAddress::LocalHost));
    const quint16 paymentPort = paymentSquatter.serverPort();
    const quint16 conversionPort = conversionSquatter.serverPort();
    BackendTestEnvironment env(servicesAt(paymentPort, conversionPort));
    QTemporaryDir dir;
    const QString keyFile = writeKeyFile(dir, R"({"cloudconvert_api_key": "local-key"})");
    const QString path = env.deploymentFile();
    // Contents and permissions are captured before start so they can be compared with the
    // rewritten file.
    const QJsonObject before = QJsonDocument::fromJson(readAll(path)).object();
    const QFile::Permissions permissions = QFile::permissions(path);

    QStringList warnings;
    auto services = LocalServices::start(*env.app(), keyFile, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(QLatin1Char('\n')));
    ASSERT_NE(services->paymentBackend(), nullptr);
    ASSERT_NE(services->conversionService(), nullptr);
    const quint16 newPayment = services->paymentBackend()->port();
    const quint16 newConversion = services->conversionService()->port();
    EXPECT_NE(newPayment, paymentPort);
    EXPECT_NE(newConversion, conversionPort);

    // What the module loads afterwards names where the stand-ins run, as do the app's settings.
    QString error;
    const auto loaded = qv::deployment::DeploymentSettingsFile::load(&error);
    ASSERT_TRUE(loaded) << qPrintable(error);
    // Both the file as loaded now and the running app's settings must carry the new ports.
    for (const auto *settings : {&*loaded, &env.app()->settings()}) {
        for (const auto member : paymentUrls)
            EXPECT_EQ((settings->*member).port(), newPayment)
                << qPrintable((settings->*member).toString());
        EXPECT_EQ(settings->conversionServiceUrl, loopback(newConversion, QStringLiteral("/")));
    }
    HttpTestClient http;
    EXPECT_EQ(http.get(loopback(newConversion, QStringLiteral("/v2/jobs/none"))).status, 401);

    // Nothing else in the file changed, and it is still the user's alone.
    QJsonObject expected = before;
    // The expected file is the old one with only each payment URL's port and the conversion URL
    // replaced, so any other changed key fails the comparison.
    QJsonObject payment = expected.value(QStringLiteral("payment")).toObject();
    for (auto it = payment.begin(); it != payment.end(); ++it) {
        QUrl url(it->toString());
        url.setPort(newPayment);
        *it = url.toString();
    }
    expected.insert(QStringLiteral("payment"), payment);
    expected.insert(QStringLiteral("conversionServiceUrl"),
                    loopback(newConversion, QStringLiteral("/")).toString());
    EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).object(), expected);
    // The rewrite must keep the file's permissions.
    EXPECT_EQ(QFile::permissions(path), permissions);
}

TEST(LocalServices, LeaveRealServicesAndAMissingKeyAlone)
{
    // A port taken here says nothing about a service on another host.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    BackendTestEnvironment env(
        servicesAt(squatter.serverPort(), freePort(), QStringLiteral("pay.example.com")));
    const QByteArray file = readAll(env.deploymentFile());
    QTemporaryDir dir;
    QStringList warnings;
    // This key path names a file that is never written.
    auto services =
        LocalServices::start(*env.app(), dir.filePath(QStringLiteral("missing.json")), &warnings);
    EXPECT_EQ(services->paymentBackend(), nullptr);
    EXPECT_EQ(services->conversionService(), nullptr);
    // Only the missing key produces a warning; skipping the remote payment service is silent.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("conversion service not started")));
    EXPECT_EQ(readAll(env.deploymentFile()), file);
}
