/*
 * Checks how deployment settings are found, created, validated and rewritten, with each case using
 * its own temporary home folder and application folder. The fixture points HOME into a temporary
 * directory and turns on Qt's standard-paths test mode before it computes the user settings path.
 * This lets load() look at a file named by the environment, a file in the application folder's
 * data subfolder, and the user file without touching a real configuration. Helpers write raw bytes
 * to those paths and read them back, so a case can check both the load result and that a rejected
 * file keeps its exact content. TearDown clears the environment variable and restores HOME so
 * later cases see the original environment.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <deployment/deploymentsettingsfile.h>
#include <gtest/gtest.h>

using qv::deployment::DeploymentSettings;
using qv::deployment::DeploymentSettingsFile;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content instead of failing the read.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates any missing parent folders first, because the user and beside-executable paths lie in
// folders the temporary directory does not have yet. Truncating lets each pass of a case loop
// replace the previous pass's content.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Serializes the default settings with only the data folder replaced, so in the lookup-order case
// each source can be told apart by that one value.
QByteArray validJson(const QString &dataFolder)
{
    DeploymentSettings settings = DeploymentSettingsFile::createDefault();
    settings.dataFolder = dataFolder;
    return QJsonDocument(DeploymentSettingsFile::toJson(settings)).toJson();
}

// Every case has its own home folder (so its own test-mode configuration folder) and its own
// stand-in for the executable's folder: cases may run in parallel processes.
class DeploymentSettingsTest : public ::testing::Test
{
protected:
    // The QCoreApplication is static, so it lasts for the whole process and is built only once.
    // Test mode makes QStandardPaths return folders under a test-specific location, which is why
    // the user file path contains "qttest".
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "deployment_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
    }

    void SetUp() override
    {
        // Clears the variable so an outer environment cannot choose the settings file for a case
        // that expects the fallback chain.
        qunsetenv("QUORVEL_DEPLOYMENT");
        // Saves HOME and points it into the temporary directory. The user path is derived from
        // HOME, so this must happen before userFilePath() is called below.
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_temp.filePath(QStringLiteral("home"))));
        m_applicationFolder = m_temp.filePath(QStringLiteral("bin"));
        // The path load() is expected to check beside the executable: deployment.json in the data
        // subfolder of the folder passed as the application folder.
        m_besideExecutable = m_applicationFolder + QStringLiteral("/data/deployment.json");
        // Computed after HOME changes, so it resolves inside the temporary directory.
        m_userFile = DeploymentSettingsFile::userFilePath();
    }

    void TearDown() override
    {
        // Undoes both environment changes, so a case that fails midway still leaves later cases
        // with the original HOME and no variable set.
        qunsetenv("QUORVEL_DEPLOYMENT");
        qputenv("HOME", m_previousHome);
    }

    // Every case loads as if the executable lived in the temporary bin folder.
    std::optional<DeploymentSettings> load(QString *error) const
    {
        return DeploymentSettingsFile::load(m_applicationFolder, error);
    }

    QTemporaryDir m_temp;
    QByteArray m_previousHome;
    QString m_applicationFolder;
    QString m_besideExecutable;
    QString m_userFile;
};

// The startsWith check holds only because SetUp moved HOME before it computed the path.
TEST_F(DeploymentSettingsTest, UserFileLiesInTheTestConfigurationFolder)
{
    // Test mode keeps the real user's configuration out of reach.
    EXPECT_TRUE(m_userFile.startsWith(m_temp.path())) << m_userFile.toStdString();
    EXPECT_TRUE(m_userFile.contains(QStringLiteral("qttest"))) << m_userFile.toStdString();
    EXPECT_TRUE(m_userFile.endsWith(QStringLiteral("/quorvel/deployment.json")));
}

// Writes all three sources with different data folders, then takes them away one at a time. The
// environment file wins while it is named, then the beside-executable file, then the user file.
// sourceFile records the absolute path of whichever file was read.
TEST_F(DeploymentSettingsTest, LooksAtEnvironmentThenBesideExecutableThenUserFolder)
{
    const QString envFile = m_temp.filePath(QStringLiteral("env.json"));
    writeFile(envFile, validJson(QStringLiteral("/tmp/from-env")));
    writeFile(m_besideExecutable, validJson(QStringLiteral("/tmp/beside")));
    writeFile(m_userFile, validJson(QStringLiteral("/tmp/user")));

    qputenv("QUORVEL_DEPLOYMENT", QFile::encodeName(envFile));
    QString error;
    auto settings = load(&error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->dataFolder, QStringLiteral("/tmp/from-env"));
    EXPECT_EQ(settings->sourceFile, QFileInfo(envFile).absoluteFilePath());

    qunsetenv("QUORVEL_DEPLOYMENT");
    settings = load(&error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->dataFolder, QStringLiteral("/tmp/beside"));

    QFile::remove(m_besideExecutable);
    settings = load(&error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->dataFolder, QStringLiteral("/tmp/user"));
}

// With no user file present, load() must create one that only the owner can read and write. The
// new file must hold a 32-byte key, the embedded backend, and both local service addresses on
// loopback.
TEST_F(DeploymentSettingsTest, FirstStartWritesAPrivateFileWithAFreshKey)
{
    ASSERT_FALSE(QFile::exists(m_userFile));
    QString error;
    const auto first = load(&error);
    ASSERT_TRUE(first) << error.toStdString();
    ASSERT_TRUE(QFile::exists(m_userFile));
    EXPECT_EQ(QFile::permissions(m_userFile),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
        << "read and write for the owner alone";
    EXPECT_EQ(first->documentKey.size(), 32);
    EXPECT_NE(first->documentKey, QByteArray(32, '\0'));
    EXPECT_EQ(first->backendKind, QStringLiteral("embedded"));
    EXPECT_FALSE(first->dataFolder.isEmpty());
    EXPECT_EQ(first->createSubscriptionUrl.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first->conversionServiceUrl.host(), QStringLiteral("127.0.0.1"));

    // The second start reads what the first wrote.
    const auto second = load(&error);
    // The second load finds the file the first one wrote and must return the same key instead of
    // generating a new one.
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_EQ(second->documentKey, first->documentKey);

    // Another machine gets another key.
    QFile::remove(m_userFile);
    // Deleting the file makes the next load create a new one, and its key must differ from the
    // first.
    const auto other = load(&error);
    ASSERT_TRUE(other) << error.toStdString();
    EXPECT_NE(other->documentKey, first->documentKey);
}

// A file named by the environment variable is an explicit choice. When it is missing, load() fails
// with an error that names that path, and it neither falls back to nor creates the user file.
TEST_F(DeploymentSettingsTest, MissingFileNamedByEnvironmentIsAnErrorAndCreatesNothing)
{
    const QString envFile = m_temp.filePath(QStringLiteral("absent.json"));
    qputenv("QUORVEL_DEPLOYMENT", QFile::encodeName(envFile));
    QString error;
    EXPECT_FALSE(load(&error));
    EXPECT_TRUE(error.contains(envFile)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(envFile));
    EXPECT_FALSE(QFile::exists(m_userFile));
}

// Each case starts from a complete valid object and breaks exactly one thing in it.
TEST_F(DeploymentSettingsTest, MalformedFilesAreReportedAndLeftUntouched)
{
    QJsonObject valid = DeploymentSettingsFile::toJson(DeploymentSettingsFile::createDefault());
    const auto without = [&valid](const char *key) {
        QJsonObject copy = valid;
        copy.remove(QLatin1String(key));
        return QJsonDocument(copy).toJson();
    };
    const auto with = [&valid](const char *key, const QJsonValue &value) {
        QJsonObject copy = valid;
        copy.insert(QLatin1String(key), value);
        return QJsonDocument(copy).toJson();
    };
    // Nested objects are copied out, changed and put back whole through with(), because
    // QJsonObject::value returns a copy.
    QJsonObject badPayment = valid.value(QStringLiteral("payment")).toObject();
    badPayment.insert(QStringLiteral("cancelSubscriptionUrl"), QStringLiteral("ftp://x"));
    QJsonObject noOption = valid.value(QStringLiteral("clientOptions")).toObject();
    noOption.remove(QStringLiteral("projectId"));
    QJsonObject badPort = valid.value(QStringLiteral("backend")).toObject();
    // 70000 lies above 65535, the largest TCP port.
    badPort.insert(QStringLiteral("mailLinkPort"), 70000);
    QJsonObject noConnection = valid.value(QStringLiteral("backend")).toObject();
    // Switching the kind to postgres without a connection member must fail. The next copy adds a
    // connection made only of blanks, which must fail in the same way.
    noConnection.insert(QStringLiteral("kind"), QStringLiteral("postgres"));
    QJsonObject emptyConnection = noConnection;
    emptyConnection.insert(QStringLiteral("connection"), QStringLiteral("  "));

    const struct
    {
        const char *name;
        QByteArray content;
        const char *mentions;
    } cases[] = {
        {"not json", "{ this is not json", "not a JSON object"},
        {"json array", "[1, 2]", "not a JSON object"},
        {"no key", without("documentKey"), "documentKey"},
        {"short key", with("documentKey", QStringLiteral("c2hvcnQ=")), "documentKey"},
        {"key not base64", with("documentKey", QStringLiteral("***")), "documentKey"},
        {"no client options", without("clientOptions"), "clientOptions"},
        {"option missing", with("clientOptions", noOption), "projectId"},
        {"bad payment address", with("payment", badPayment), "cancelSubscriptionUrl"},
        {"no conversion address", without("conversionServiceUrl"), "conversionServiceUrl"},
        {"bad port", with("backend", badPort), "mailLinkPort"},
        {"postgres without connection", with("backend", noConnection), "connection"},
        {"postgres with empty connection", with("backend", emptyConnection), "connection"},
    };
    // Every malformed file must be refused with an error that names the user file and the
    // offending member. The file's bytes must stay exactly as written, so load() never repairs or
    // replaces a bad file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_userFile, c.content);
        QString error;
        EXPECT_FALSE(load(&error));
        EXPECT_TRUE(error.contains(m_userFile)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.mentions))) << error.toStdString();
        EXPECT_EQ(readAll(m_userFile), c.content);
    }
}

// The file lies in conf/ and names "backend-data", so the expected folder is conf/backend-data
// inside the temporary directory, not a path relative to the working directory.
TEST_F(DeploymentSettingsTest, RelativeDataFolderIsRelativeToTheFile)
{
    const QString envFile = m_temp.filePath(QStringLiteral("conf/deployment.json"));
    writeFile(envFile, validJson(QStringLiteral("backend-data")));
    qputenv("QUORVEL_DEPLOYMENT", QFile::encodeName(envFile));
    QString error;
    const auto settings = load(&error);
    ASSERT_TRUE(settings) << error.toStdString();
    EXPECT_EQ(settings->dataFolder, m_temp.filePath(QStringLiteral("conf/backend-data")));
}

// writeNew must fail when the target already exists and must leave its content as it was.
TEST_F(DeploymentSettingsTest, WriteNewNeverOverwrites)
{
    const QString path = m_temp.filePath(QStringLiteral("existing.json"));
    writeFile(path, "keep me");
    QString error;
    EXPECT_FALSE(
        DeploymentSettingsFile::writeNew(path, DeploymentSettingsFile::createDefault(), &error));
    EXPECT_EQ(readAll(path), QByteArray("keep me"));
}

TEST_F(DeploymentSettingsTest, MovingALocalServiceRewritesOnlyItsLoopbackAddresses)
{
    // The payment address is a non-loopback https address, and the conversion address is loopback
    // on port 8791. The file is set to owner-only permissions so the test can check that a rewrite
    // keeps them.
    DeploymentSettings written = DeploymentSettingsFile::createDefault();
    written.createSubscriptionUrl = QUrl(QStringLiteral("https://pay.example.com/create"));
    written.conversionServiceUrl = QUrl(QStringLiteral("http://127.0.0.1:8791/"));
    QJsonObject json = DeploymentSettingsFile::toJson(written);
    // A member these settings do not know must survive the rewrite.
    json.insert(QStringLiteral("note"), QStringLiteral("kept"));
    const QString path = m_temp.filePath(QStringLiteral("move.json"));
    writeFile(path, QJsonDocument(json).toJson());
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QFile::setPermissions(path, ownerOnly);
    QString error;
    auto settings = DeploymentSettingsFile::read(path, &error);
    ASSERT_TRUE(settings) << error.toStdString();

    // The real payment service is no stand-in's to move.
    EXPECT_FALSE(DeploymentSettingsFile::moveLocalService(
        *settings, DeploymentSettingsFile::LocalService::PaymentBackend, 4000, &error));
    // Refusing to move the payment backend leaves both the in-memory address and the file's bytes
    // unchanged.
    EXPECT_EQ(settings->createSubscriptionUrl, written.createSubscriptionUrl);
    EXPECT_EQ(readAll(path), QJsonDocument(json).toJson());

    ASSERT_TRUE(DeploymentSettingsFile::moveLocalService(
        *settings, DeploymentSettingsFile::LocalService::ConversionService, 4001, &error))
        << error.toStdString();
    const QUrl moved(QStringLiteral("http://127.0.0.1:4001/"));
    EXPECT_EQ(settings->conversionServiceUrl, moved);
    // The expected file is the original object, including the unknown "note" member, with only
    // conversionServiceUrl replaced. Objects are compared instead of bytes, so formatting does not
    // matter.
    json.insert(QStringLiteral("conversionServiceUrl"), moved.toString());
    EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).object(), json);
    // The rewrite keeps the owner-only permissions.
    EXPECT_EQ(QFile::permissions(path), ownerOnly);
}

// Covers the documentKeyCheck member that toJson writes beside the key.
TEST_F(DeploymentSettingsTest, KeyThatDoesNotMatchItsCheckValueIsRefused)
{
    const QJsonObject written =
        DeploymentSettingsFile::toJson(DeploymentSettingsFile::createDefault());
    ASSERT_TRUE(written.value(QStringLiteral("documentKeyCheck")).isString());
    const QString key = written.value(QStringLiteral("documentKey")).toString();
    // One character changed for another base64 digit: still 32 bytes, another key.
    QString changedKey = key;
    // Swapping between A and B keeps a valid base64 digit, so the key still decodes to 32 bytes.
    // Those bytes differ, though, and no longer match the check value.
    changedKey[5] = changedKey[5] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const auto with = [&written](const char *member, const QJsonValue &value) {
        QJsonObject copy = written;
        // Passing QJsonValue::Undefined removes the member instead of inserting it.
        if (value.isUndefined())
            copy.remove(QLatin1String(member));
        else
            copy.insert(QLatin1String(member), value);
        return QJsonDocument(copy).toJson();
    };
    const struct
    {
        const char *name;
        QByteArray content;
        bool loads;
    } cases[] = {
        {"as written", QJsonDocument(written).toJson(), true},
        {"written before check values", with("documentKeyCheck", QJsonValue::Undefined), true},
        {"one character of the key changed", with("documentKey", changedKey), false},
        {"check value changed", with("documentKeyCheck", QStringLiteral("00000000")), false},
        {"check value not a text", with("documentKeyCheck", 12), false},
    };
    // A file with no check value still loads. A mismatched or non-text check value is refused with
    // an error that names the file and documentKeyCheck but never contains the key. In every case
    // the file keeps its bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_userFile, c.content);
        QString error;
        const auto settings = load(&error);
        EXPECT_EQ(settings.has_value(), c.loads) << error.toStdString();
        if (!c.loads) {
            EXPECT_TRUE(error.contains(m_userFile)) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("documentKeyCheck"))) << error.toStdString();
            EXPECT_FALSE(error.contains(key)) << error.toStdString();
        }
        EXPECT_EQ(readAll(m_userFile), c.content);
    }
}

// Converts settings holding non-default values to JSON and back, then compares each field.
TEST_F(DeploymentSettingsTest, JsonRoundTripKeepsEveryValue)
{
    DeploymentSettings settings = DeploymentSettingsFile::createDefault();
    settings.clientOptions.measurementId = QStringLiteral("G-TEST");
    settings.mailLinkPort = 4321;
    settings.portalReturnUrl = QUrl(QStringLiteral("https://example.org/return"));
    QString error;
    const auto back =
        DeploymentSettingsFile::fromJson(DeploymentSettingsFile::toJson(settings), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->clientOptions, settings.clientOptions);
    EXPECT_EQ(back->documentKey, settings.documentKey);
    EXPECT_EQ(back->mailLinkPort, 4321);
    EXPECT_EQ(back->portalReturnUrl, settings.portalReturnUrl);
    EXPECT_EQ(back->createSubscriptionUrl, settings.createSubscriptionUrl);
    EXPECT_EQ(back->checkoutCancelUrl, settings.checkoutCancelUrl);
    EXPECT_EQ(back->conversionServiceUrl, settings.conversionServiceUrl);
    EXPECT_EQ(back->backendKind, QStringLiteral("embedded"));
    // With the embedded kind, toJson writes no connection member into the backend object.
    EXPECT_FALSE(DeploymentSettingsFile::toJson(settings)
                     .value(QStringLiteral("backend"))
                     .toObject()
                     .contains(QStringLiteral("connection")));

    // After switching to the postgres kind, the connection string must survive the round trip
    // unchanged.
    settings.backendKind = DeploymentSettings::postgresBackendKind();
    settings.databaseConnection = QStringLiteral("host=/run/db dbname=quorvel passfile=/etc/pw");
    const auto postgres =
        DeploymentSettingsFile::fromJson(DeploymentSettingsFile::toJson(settings), &error);
    ASSERT_TRUE(postgres) << error.toStdString();
    EXPECT_EQ(postgres->backendKind, QStringLiteral("postgres"));
    EXPECT_EQ(postgres->databaseConnection, settings.databaseConnection);
}

} // namespace
