/*
 * Checks BackendCore::initializeApp using environments built with no app, so each test starts with
 * BackendApp::defaultApp() null. A successful call sets the default app from the deployment once,
 * and a repeat keeps the same app. A foreign project, another backend kind, a malformed deployment
 * file, a missing messenger and damaged store files each fail with a BackendError whose code or
 * text is checked. Damaged or malformed files are left byte for byte as they were.
 */
#include <QDir>
#include <QFile>
#include <backend/auth/authstore.h>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <client/core/backendcore.h>
#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <gtest/gtest.h>

using qv::backend::BackendApp;
using qv::client::BackendCore;
using qv::client::BackendError;
using qv::test::BackendTestEnvironment;

namespace {

// Environment options that skip app start-up, so the tests call initializeApp themselves.
BackendTestEnvironment::Options uninitialised()
{
    BackendTestEnvironment::Options options;
    options.initializeApp = false;
    return options;
}

// The error a call throws, or nothing.
template<typename T>
std::optional<BackendError> failureOf(QCoro::Task<T> task)
{
    try {
        BackendTestEnvironment::await(std::move(task));
    } catch (const BackendError &error) {
        return error;
    }
    return std::nullopt;
}

TEST(CoreInitializeTest, InitialisesTheAppFromTheDeploymentOnce)
{
    BackendTestEnvironment env(uninitialised());
    EXPECT_EQ(BackendApp::defaultApp(), nullptr);
    BackendTestEnvironment::await(BackendCore::initializeApp(env.settings().clientOptions));
    BackendApp *app = BackendApp::defaultApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->dataFolder(), env.dataFolder());
    EXPECT_EQ(app->settings().documentKey, env.settings().documentKey);

    // A second call with the same options must not replace the app that already exists.
    BackendTestEnvironment::await(BackendCore::initializeApp(env.settings().clientOptions));
    EXPECT_EQ(BackendApp::defaultApp(), app);
}

TEST(CoreInitializeTest, RefusesOptionsOfAnotherProject)
{
    BackendTestEnvironment env(uninitialised());
    auto options = env.settings().clientOptions;
    options.projectId = QStringLiteral("someone-elses-project");
    const auto error = failureOf(BackendCore::initializeApp(options));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->plugin(), QStringLiteral("core"));
    EXPECT_EQ(error->code(), QStringLiteral("invalid-argument"));
}

TEST(CoreInitializeTest, OtherBackendKindIsRefused)
{
    BackendTestEnvironment::Options options = uninitialised();
    // The hook changes the deployment settings before the environment uses them. The kind "hosted"
    // must be refused, named in the message, and leave no app.
    options.adjustSettings = [](qv::deployment::DeploymentSettings &settings) {
        settings.backendKind = QStringLiteral("hosted");
    };
    BackendTestEnvironment env(options);
    const auto error = failureOf(BackendCore::initializeApp(env.settings().clientOptions));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("failed-precondition"));
    EXPECT_TRUE(error->message().contains(QStringLiteral("hosted")));
    EXPECT_EQ(BackendApp::defaultApp(), nullptr);
}

TEST(CoreInitializeTest, MalformedDeploymentFileFailsAndIsKept)
{
    BackendTestEnvironment env(uninitialised());
    {
        QFile file(env.deploymentFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Valid JSON, but clientOptions is a number.
        file.write("{\"clientOptions\": 3}");
    }
    const auto error = failureOf(BackendCore::initializeApp(env.settings().clientOptions));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("failed-precondition"));
    EXPECT_TRUE(error->message().contains(env.deploymentFile()));
    QFile file(env.deploymentFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"clientOptions\": 3}"));
}

TEST(CoreInitializeTest, WithoutABackendTheCallIsUnavailable)
{
    BackendTestEnvironment env(uninitialised());
    // A module side with nothing registered on the other end.
    auto [native, module] = qv::engine::BinaryMessenger::createPair();
    qv::client::ClientBinding::setMessenger(module.get());
    auto error = failureOf(BackendCore::initializeApp(env.settings().clientOptions));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(),
              QStringLiteral("[core/unavailable] The core service is not available."));

    // With no messenger at all, the code is also unavailable.
    qv::client::ClientBinding::setMessenger(nullptr);
    error = failureOf(BackendCore::initializeApp(env.settings().clientOptions));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("unavailable"));
}

} // namespace

TEST(CoreInitializeTest, DamagedStoresFailTheStartAndAreKept)
{
    const QByteArray garbage("this is no database file, and it must stay as it is");
    // Runs once per store file, each time with a fresh environment.
    for (const bool accounts : {false, true}) {
        SCOPED_TRACE(accounts ? "account store" : "document store");
        BackendTestEnvironment env(uninitialised());
        const QString folder = env.settings().dataFolder;
        // The account store file has a fixed name inside the folder, and the document store path
        // comes from DocumentStore::fileName.
        const QString path = accounts ? QDir(folder).filePath(qv::backend::AuthStore::fileName())
                                      : qv::backend::DocumentStore::fileName(folder);
        QDir().mkpath(env.settings().dataFolder);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        const auto error = failureOf(BackendCore::initializeApp(env.settings().clientOptions));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(path)) << qPrintable(error->text());
        // The module names this file to the person.
        EXPECT_EQ(error->details().toMap().value(QStringLiteral("file")).toString(), path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), garbage);
    }
}
