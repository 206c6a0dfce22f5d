/*
 * Tests how DBServices obtains the document key: from the deployment file on first use, or through
 * a replaceable loader. Every bad key is turned into a DocumentContainerError with reason
 * InvalidKey. DeploymentFileOverride swaps the QUORVEL_DEPLOYMENT environment variable for one
 * scope, and setEncryptionKeyLoader({}) follows each swap so the next use loads from the
 * overridden file. reasonOfKeyUse turns a key use into the reason it failed. The tests check that
 * loads happen once, that failed loads are retried, that upload and download both refuse bad keys
 * with readable messages, and that no key text reaches the reports.
 */
#include "transfer_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <db_services/container/documentcontainererror.h>
#include <deployment/deploymentsettingsfile.h>
#include <functional>
#include <stdexcept>

using qv::deployment::DeploymentSettingsFile;
using qv::services::DocumentContainerError;

namespace {

/// Points the deployment lookup at another file for the lifetime of the object.
class DeploymentFileOverride
{
public:
    explicit DeploymentFileOverride(const QString &path)
        : m_previous(qgetenv("QUORVEL_DEPLOYMENT"))
    {
        qputenv("QUORVEL_DEPLOYMENT", QFile::encodeName(path));
    }
    ~DeploymentFileOverride() { qputenv("QUORVEL_DEPLOYMENT", m_previous); }
    DeploymentFileOverride(const DeploymentFileOverride &) = delete;
    DeploymentFileOverride &operator=(const DeploymentFileOverride &) = delete;

private:
    QByteArray m_previous;
};

// Ids and extension that match the cache file c1/v1/d1.pdf the tests write.
QVVersionDocument documentRecord()
{
    QVVersionDocument document;
    document.versionDocumentId = QStringLiteral("d1");
    document.caseId = QStringLiteral("c1");
    document.versionId = QStringLiteral("v1");
    document.extension = QStringLiteral("pdf");
    return document;
}

DocumentContainerError::Reason reasonOfKeyUse()
{
    try {
        DBServices::encryptionKey();
    } catch (const DocumentContainerError &error) {
        return error.reason();
    }
    // Reached only when encryptionKey returned a key, which the calling test did not expect.
    throw std::logic_error("the key was given");
}

} // namespace

using DocumentKeyTest = TransferTest;

TEST_F(DocumentKeyTest, ComesFromTheDeploymentFileOnceAtFirstUse)
{
    // This first use goes through the default loader and reads this test's deployment file.
    EXPECT_EQ(DBServices::encryptionKey(), deploymentKey());

    int loads = 0;
    const QByteArray key = deploymentKey();
    DBServices::setEncryptionKeyLoader([&loads, key] {
        ++loads;
        return key;
    });
    // Installing a loader does not call it; the count stays at zero until a key is needed.
    EXPECT_EQ(loads, 0);
    putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d1.pdf"), "x");
    const QString reference = await(services().uploadFile(appDirectory(), QStringLiteral("c1"),
                                                          QStringLiteral("v1"), documentRecord()));
    await(services().downloadFile(reference, m_env->scratchPath(QStringLiteral("down")),
                                  QStringLiteral("d1.pdf")));
    EXPECT_EQ(DBServices::encryptionKey(), key);
    // The upload, the download and the direct call all came after the loader was set, yet it ran
    // once, so a loaded key is kept.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(DocumentKeyTest, FailedLoadIsTriedAgainAtTheNextUse)
{
    int loads = 0;
    const QByteArray key = deploymentKey();
    // The first call yields an empty key and every later call yields the real one.
    DBServices::setEncryptionKeyLoader([&loads, key] { return ++loads == 1 ? QByteArray() : key; });
    EXPECT_EQ(reasonOfKeyUse(), DocumentContainerError::Reason::InvalidKey);
    EXPECT_EQ(DBServices::encryptionKey(), key);
    // The empty key was not kept, so the second use loaded again and succeeded.
    EXPECT_EQ(loads, 2);
}

TEST_F(DocumentKeyTest, BadKeysAreClearErrorsAtEveryUseAndNeverShowTheKey)
{
    struct BadKey
    {
        const char *name;
        std::function<QByteArray()> loader;
        QString errorHolds;
    };
    // Since longKey, with one byte added, has 33 bytes, the deployment key has 32. The 31-byte and
    // 33-byte keys sit one byte either side of it.
    const QByteArray shortKey = deploymentKey().left(31);
    const QByteArray longKey = deploymentKey() + QByteArrayLiteral("!");
    const std::vector<BadKey> badKeys = {
        {"none", [] { return QByteArray(); }, QStringLiteral("hold no document key")},
        {"31 bytes", [shortKey] { return shortKey; }, QStringLiteral("has 31 bytes")},
        {"33 bytes", [longKey] { return longKey; }, QStringLiteral("has 33 bytes")},
        {"unreadable", []() -> QByteArray { throw std::runtime_error("settings store is locked"); },
         QStringLiteral("settings store is locked")},
    };
    putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d1.pdf"),
                 documentBytes(4, 2000));
    // Gives the download half something to fetch; the report must still name the key problem
    // rather than anything about this content.
    putObject(QStringLiteral("Root/c1/v1/d9.pdf.encrypted"), QByteArray(64, 'x'));

    for (const BadKey &badKey : badKeys) {
        SCOPED_TRACE(badKey.name);
        // Replacing the loader each round forces a fresh load, so each bad key is met at its own
        // first use.
        DBServices::setEncryptionKeyLoader(badKey.loader);
        clearReports();

        try {
            await(services().uploadFile(appDirectory(), QStringLiteral("c1"), QStringLiteral("v1"),
                                        documentRecord()));
            ADD_FAILURE() << "the upload went ahead without a key";
        } catch (const DocumentContainerError &error) {
            EXPECT_EQ(error.reason(), DocumentContainerError::Reason::InvalidKey);
            EXPECT_TRUE(error.message().contains(badKey.errorHolds)) << error.what();
        }
        EXPECT_FALSE(storedObject(QStringLiteral("Root/c1/v1/d1.pdf.encrypted")));
        // A refused upload leaves neither the storage object nor a container beside the cache
        // file.
        EXPECT_FALSE(QFileInfo::exists(appDirectory() + QStringLiteral("/c1/v1/d1.pdf.encrypted")));

        const QString folder = m_env->scratchPath(QStringLiteral("down"));
        await(services().downloadFile(QStringLiteral("Root/c1/v1/d9.pdf.encrypted"), folder,
                                      QStringLiteral("d9.pdf")));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/d9.pdf")));
        const QString line = onlyReportLine();
        EXPECT_TRUE(line.startsWith(QStringLiteral("downloadFile failed with Error: "))) << line;
        EXPECT_TRUE(line.contains(badKey.errorHolds)) << line;
        // Searches the whole report transcript, not just the one line, for the short key in
        // base64, lower-case hex and upper-case hex.
        for (const QString &transcriptLine : reportTranscript()) {
            EXPECT_FALSE(transcriptLine.contains(QString::fromLatin1(shortKey.toBase64())));
            EXPECT_FALSE(transcriptLine.contains(QString::fromLatin1(shortKey.toHex())));
            EXPECT_FALSE(transcriptLine.contains(QString::fromLatin1(shortKey.toHex().toUpper())));
        }
    }
}

TEST_F(DocumentKeyTest, WithoutDeploymentFileNoKeyIsMadeUp)
{
    const QString missing = m_env->scratchPath(QStringLiteral("nowhere/deployment.json"));
    // Recorded first so the test can show that the user-level deployment file was neither created
    // nor removed.
    const bool userFileExisted = QFileInfo::exists(DeploymentSettingsFile::userFilePath());
    {
        DeploymentFileOverride override(missing);
        // Resetting the loader makes the next use read through the overridden, absent path.
        DBServices::setEncryptionKeyLoader({});
        try {
            DBServices::encryptionKey();
            ADD_FAILURE() << "a key was given without a deployment file";
        } catch (const DocumentContainerError &error) {
            EXPECT_EQ(error.reason(), DocumentContainerError::Reason::InvalidKey);
            // The error message names the path that was looked for.
            EXPECT_TRUE(error.message().contains(missing)) << error.what();
        }
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(QFileInfo::exists(DeploymentSettingsFile::userFilePath()), userFileExisted);
    }

    // A deployment file whose key has the wrong length is refused, and left as it is.
    QJsonObject json = DeploymentSettingsFile::toJson(m_env->settings());
    json.insert(QStringLiteral("documentKey"),
                QString::fromLatin1(QByteArray(16, '\x01').toBase64()));
    const QString shortKeyFile = m_env->scratchPath(QStringLiteral("short/deployment.json"));
    QDir().mkpath(QFileInfo(shortKeyFile).absolutePath());
    QFile file(shortKeyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content = QJsonDocument(json).toJson();
    file.write(content);
    file.close();
    {
        DeploymentFileOverride override(shortKeyFile);
        DBServices::setEncryptionKeyLoader({});
        EXPECT_EQ(reasonOfKeyUse(), DocumentContainerError::Reason::InvalidKey);
        // The refused file is left byte for byte as written.
        EXPECT_EQ(readFile(shortKeyFile), content);
    }
}
