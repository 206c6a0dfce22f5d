/*
 * Checks the single backend app shared by the process and the fault switches. initialize creates
 * the app once, on a data folder that only its owner may enter. The same settings return that app
 * again. Another data folder, another backend kind or no folder is refused. resetForTesting emits
 * aboutToReset and leaves defaultApp null. The last test checks failures counted by operation, and
 * failures that keep firing for one named target.
 */
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <backend/core/backendapp.h>
#include <backend/core/faultswitches.h>
#include <gtest/gtest.h>

using qv::backend::BackendApp;
using qv::backend::FaultSwitches;
using qv::deployment::DeploymentSettings;

namespace {

class BackendAppTest : public ::testing::Test
{
protected:
    // Resetting both before and after keeps defaultApp null at the start of every test, so no test
    // sees an app made by another one, whatever order they run in.
    void SetUp() override { BackendApp::resetForTesting(); }
    void TearDown() override { BackendApp::resetForTesting(); }

    // The folder need not exist yet: initialize creates it, nested parts included, as in a/data.
    // The key is a fixed 32 bytes, and the tests do not depend on its value.
    DeploymentSettings settingsIn(const QString &name) const
    {
        DeploymentSettings settings;
        settings.dataFolder = m_temp.filePath(name);
        settings.documentKey = QByteArray(32, 'k');
        return settings;
    }

    QTemporaryDir m_temp;
};

TEST_F(BackendAppTest, InitialisesOnceOnItsDataFolder)
{
    EXPECT_EQ(BackendApp::defaultApp(), nullptr);
    QString error;
    BackendApp *app = BackendApp::initialize(settingsIn(QStringLiteral("a/data")), &error);
    ASSERT_NE(app, nullptr) << error.toStdString();
    EXPECT_EQ(BackendApp::defaultApp(), app);
    EXPECT_TRUE(QFileInfo(app->dataFolder()).isDir());
    // The low byte of QFile::Permissions holds the group and other flags, so zero means neither
    // group nor others have any access.
    EXPECT_EQ(QFile::permissions(app->dataFolder()) & 0x00FF, 0) << "only the owner may enter";

    // The same deployment again is the same app; another data folder is refused.
    EXPECT_EQ(BackendApp::initialize(settingsIn(QStringLiteral("a/data")), &error), app);
    // Once an app exists, a different data folder yields null and an error text, while the first
    // app stays the default.
    EXPECT_EQ(BackendApp::initialize(settingsIn(QStringLiteral("b")), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(BackendApp::defaultApp(), app);
}

TEST_F(BackendAppTest, RefusesOtherBackendKindsAndMissingFolders)
{
    DeploymentSettings other = settingsIn(QStringLiteral("x"));
    other.backendKind = QStringLiteral("cloud");
    QString error;
    EXPECT_EQ(BackendApp::initialize(other, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("cloud"))) << error.toStdString();

    // The folder is cleared explicitly because settingsIn with an empty name still yields a
    // non-empty path below the temporary directory.
    DeploymentSettings noFolder = settingsIn(QString());
    noFolder.dataFolder.clear();
    EXPECT_EQ(BackendApp::initialize(noFolder, &error), nullptr);
    // Neither refused call leaves an app behind.
    EXPECT_EQ(BackendApp::defaultApp(), nullptr);
}

TEST_F(BackendAppTest, ResetAnnouncesItselfAndClearsTheApp)
{
    BackendApp *app = BackendApp::initializeForTesting(m_temp.filePath(QStringLiteral("t")));
    ASSERT_NE(app, nullptr);
    bool announced = false;
    // The flag is read right after resetForTesting returns, so the signal must be emitted
    // synchronously within that call.
    QObject::connect(app, &BackendApp::aboutToReset, [&announced] { announced = true; });
    BackendApp::resetForTesting();
    EXPECT_TRUE(announced);
    EXPECT_EQ(BackendApp::defaultApp(), nullptr);
}

TEST(FaultSwitchesTest, CountsTargetsAndClears)
{
    FaultSwitches switches;
    // The last argument, 2, is how many calls fail. failAlways takes a target instead, and only
    // take calls naming that target match it.
    switches.failNext(QStringLiteral("auth/signIn"), QStringLiteral("network-request-failed"),
                      QStringLiteral("down"), 2);
    switches.failAlways(QStringLiteral("storage/putFile"), QStringLiteral("unknown"), {},
                        QStringLiteral("a/b"));

    // An operation with no switch yields an empty result.
    EXPECT_FALSE(switches.take(QStringLiteral("auth/signUp")));
    // The target passed here plays no part, since the signIn switch names none.
    const auto first = switches.take(QStringLiteral("auth/signIn"), QStringLiteral("x@y.z"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, QStringLiteral("network-request-failed"));
    EXPECT_EQ(first->message, QStringLiteral("down"));
    EXPECT_TRUE(switches.take(QStringLiteral("auth/signIn")));
    EXPECT_FALSE(switches.take(QStringLiteral("auth/signIn"))) << "two calls only";

    EXPECT_FALSE(switches.take(QStringLiteral("storage/putFile"), QStringLiteral("a/c")));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(switches.take(QStringLiteral("storage/putFile"), QStringLiteral("a/b")));
    // failAlways was given no message, yet the failure taken carries a non-empty default one.
    const auto defaulted = switches.take(QStringLiteral("storage/putFile"), QStringLiteral("a/b"));
    ASSERT_TRUE(defaulted);
    EXPECT_FALSE(defaulted->message.isEmpty());
    // clear also removes switches that would otherwise fail forever.
    switches.clear();
    EXPECT_FALSE(switches.take(QStringLiteral("storage/putFile"), QStringLiteral("a/b")));
}

} // namespace
