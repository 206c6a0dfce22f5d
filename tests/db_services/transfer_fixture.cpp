/*
 * Implements the TransferTest helpers shared by the transfer tests. SetUp and TearDown reset the
 * encryption key loader around the base fixture, so each test loads its key afresh. SetUp also
 * creates the Documents scratch folder that serves as the cache root. putCacheFile writes
 * documents under that root as case/version/name. putObject stages bytes in a scratch file and
 * uploads them through the client storage channel, while storedObject reads objects back directly
 * from the backend's data folder.
 */
#include "transfer_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <backend/storage/objectstore.h>
#include <client/storage/storage.h>

QByteArray TransferTest::readFile(const QString &path)
{
    QFile file(path);
    // A file that is absent or cannot be opened reads as an empty array, so it compares equal to
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TransferTest::SetUp()
{
    ServicesTest::SetUp();
    // Each test has a deployment file of its own; the key of an earlier test must not linger.
    DBServices::setEncryptionKeyLoader({});
    m_appDirectory = m_env->scratchPath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(m_appDirectory));
}

void TransferTest::TearDown()
{
    // Cleared before the base teardown because a test's loader may capture that test's locals by
    // reference, as the key tests do with their load counters.
    DBServices::setEncryptionKeyLoader({});
    ServicesTest::TearDown();
}

QByteArray TransferTest::documentBytes(int seed, int size)
{
    // Seeding from the given seed makes the bytes repeatable, so documentBytes(1) is the same in
    // every run.
    QRandomGenerator generator(quint32(seed) + 1);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // Runs of text with random bytes between them.
        bytes.append("quarterly figures, page ");
        bytes.append(QByteArray::number(generator.bounded(1000)));
        // Each pass adds 24 text bytes, 1 to 3 digits and one random byte, so 26 to 28 bytes. For
        // size 100 the loop stops after four passes (104 to 112 bytes), and truncate cuts back to
        // 100.
        bytes.append(char(generator.bounded(256)));
    }
    bytes.truncate(size);
    return bytes;
}

QString TransferTest::putCacheFile(const QString &caseId, const QString &versionId,
                                   const QString &fileName, const QByteArray &content)
{
    const QString folder =
        m_appDirectory + QLatin1Char('/') + caseId + QLatin1Char('/') + versionId;
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // Leaves the file readable by its owner only, matching the read-only state the header
    // describes for attached documents.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
    return path;
}

std::optional<QByteArray> TransferTest::storedObject(const QString &name) const
{
    const qv::backend::ObjectStore objects(m_env->dataFolder());
    // Both a missing name and a name without a backing file yield nullopt, which the tests treat
    // as "nothing stored".
    if (!objects.exists(name))
        return std::nullopt;
    const auto file = objects.objectFile(name);
    if (!file)
        return std::nullopt;
    return readFile(file.value());
}

void TransferTest::putObject(const QString &name, const QByteArray &content)
{
    // Every call reuses this one staging path and overwrites it before the upload.
    const QString path = m_env->scratchPath(QStringLiteral("upload.bin"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    await(qv::client::Storage::instance().putFile(name, path));
}

QString TransferTest::onlyReportLine()
{
    const QStringList lines = reportLines();
    EXPECT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // Still returns the first line when there are several, after the count expectation has failed.
    return lines.isEmpty() ? QString() : lines.first();
}
