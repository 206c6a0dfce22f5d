/*
 * Checks that uploadFile turns a cached document into an encrypted container stored under
 * Root/case/version/id with the extension and ".encrypted", and that downloadFile restores the
 * exact bytes. The tests read each stored object back through the fixture and open it directly
 * with EncryptedDocumentFile::unpackBytes and the deployment key. This checks the upload side
 * against the container format without going through download. Cases are a normal document, a
 * document without extension uploaded twice, and an empty document.
 */
#include "transfer_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <db_services/container/encrypteddocumentfile.h>

using qv::services::EncryptedDocumentFile;

namespace {

QVVersionDocument documentRecord(const QString &id, const QString &extension)
{
    QVVersionDocument document;
    document.versionDocumentId = id;
    document.caseId = QStringLiteral("c1");
    document.versionId = QStringLiteral("v1");
    document.extension = extension;
    return document;
}

} // namespace

using TransferRoundTrip = TransferTest;

TEST_F(TransferRoundTrip, UploadStoresAnEncryptedContainerThatDownloadTurnsBackIntoTheDocument)
{
    const QByteArray plain = documentBytes(1);
    const QString cacheFile =
        putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d1.pdf"), plain);

    const QString reference =
        await(services().uploadFile(appDirectory(), QStringLiteral("c1"), QStringLiteral("v1"),
                                    documentRecord(QStringLiteral("d1"), QStringLiteral("pdf"))));
    EXPECT_EQ(reference, QStringLiteral("Root/c1/v1/d1.pdf.encrypted"));

    // The stored object is the container, not the document: vector, then whole blocks.
    const std::optional<QByteArray> object = storedObject(reference);
    ASSERT_TRUE(object);
    // The object holds more than the vector, and the remainder after the vector is a whole number
    // of 16-byte blocks.
    EXPECT_GT(object->size(), EncryptedDocumentFile::vectorSize);
    EXPECT_EQ((object->size() - EncryptedDocumentFile::vectorSize) % 16, 0);
    // No plain text survives: neither the document's first 64 bytes nor the phrase that
    // documentBytes repeats.
    EXPECT_FALSE(object->contains(plain.left(64)));
    EXPECT_FALSE(object->contains("quarterly figures"));
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(*object, deploymentKey()), plain);
    // The container stays beside the cache file; publishing removes it once recorded.
    EXPECT_EQ(readFile(cacheFile + QStringLiteral(".encrypted")), *object);

    // Into a folder that does not exist yet, with missing parents.
    const QString folder = m_env->scratchPath(QStringLiteral("other/computer/c1/v1"));
    await(services().downloadFile(reference, folder, QStringLiteral("d1.pdf")));
    EXPECT_EQ(readFile(folder + QStringLiteral("/d1.pdf")), plain);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/d1.pdf.encrypted")));
    // Only the document lands in the target folder; no container is left there after decryption.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("d1.pdf")});
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(TransferRoundTrip, DocumentWithoutExtensionAndRepeatedUploadsUseFreshVectors)
{
    const QByteArray plain = documentBytes(2, 100);
    putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d2"), plain);
    // An extension of "-" means none, giving the reference Root/c1/v1/d2.encrypted checked below.
    const QVVersionDocument record = documentRecord(QStringLiteral("d2"), QStringLiteral("-"));

    const QString first = await(
        services().uploadFile(appDirectory(), QStringLiteral("c1"), QStringLiteral("v1"), record));
    const QByteArray firstObject = storedObject(first).value_or(QByteArray());
    const QString second = await(
        services().uploadFile(appDirectory(), QStringLiteral("c1"), QStringLiteral("v1"), record));
    const QByteArray secondObject = storedObject(second).value_or(QByteArray());

    EXPECT_EQ(first, QStringLiteral("Root/c1/v1/d2.encrypted"));
    // The second upload reuses the same reference, so it replaces the first object.
    EXPECT_EQ(second, first);
    // The first 16 bytes differ, so each upload used a new vector; the rest differs as well, so
    // the ciphertext changed with it.
    EXPECT_NE(firstObject.left(16), secondObject.left(16));
    EXPECT_NE(firstObject.mid(16), secondObject.mid(16));
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(secondObject, deploymentKey()), plain);

    await(services().downloadFile(first, m_env->scratchPath(QStringLiteral("down")),
                                  QStringLiteral("d2")));
    EXPECT_EQ(readFile(m_env->scratchPath(QStringLiteral("down/d2"))), plain);
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(TransferRoundTrip, EmptyDocumentTravelsToo)
{
    putCacheFile(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("d3.txt"), {});
    const QString reference =
        await(services().uploadFile(appDirectory(), QStringLiteral("c1"), QStringLiteral("v1"),
                                    documentRecord(QStringLiteral("d3"), QStringLiteral("txt"))));
    const QString folder = m_env->scratchPath(QStringLiteral("down"));
    await(services().downloadFile(reference, folder, QStringLiteral("d3.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/d3.txt")));
    // A zero-byte document still arrives as a file, of size 0.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/d3.txt")).size(), 0);
    EXPECT_TRUE(reportLines().isEmpty());
}
