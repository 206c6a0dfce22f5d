/*
 * Tests the encrypted document container end to end. pack reads a cache file and writes a 16-byte
 * vector followed by AES-256-CBC ciphertext of a single-entry ZIP, and three unpack functions turn
 * that back into the document, either in a file or in memory. The tests also decrypt containers
 * with the shared helpers to inspect the archive itself: entry name, flags, method, DOS timestamp,
 * padded length, a fresh vector per pack, replacement of existing files, and how the reader treats
 * the block-size index in the central directory. Separate tests compare streamed AES with one-shot
 * AES and check the DOS date encoding.
 */
#include "container_testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <db_services/container/aes256cbc.h>
#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <db_services/container/singleentryzip.h>
#include <functional>
#include <gtest/gtest.h>

using namespace qv::services;
using namespace qv::services::testing;

namespace {

// Gives each test its own temporary directory, which is removed with the fixture, and a copy of
// the test key.
class EncryptedDocumentFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray m_key = testKey();
};

TEST_F(EncryptedDocumentFileTest, RoundTripsDocumentsOfEverySize)
{
    struct Case
    {
        const char *label;
        QByteArray document;
    };
    // The sizes straddle the 16-byte block: 15, 16 and 17 bytes exercise padding, random bytes do
    // not compress, and the largest case is over 3 MiB.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", QByteArray("x")},
        {"15 bytes", textLikeBytes(15)},
        {"16 bytes", textLikeBytes(16)},
        {"17 bytes", textLikeBytes(17)},
        {"text", textLikeBytes(100'000, 2)},
        {"incompressible", randomBytes(300'000, 3)},
        {"several read chunks", textLikeBytes(3 * 1024 * 1024 + 5, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString cache = dir.filePath(QStringLiteral("doc.pdf"));
        const QString container = cache + QStringLiteral(".encrypted");
        const QString target = dir.filePath(QStringLiteral("copy.pdf"));
        writeFile(cache, c.document);

        EncryptedDocumentFile::pack(cache, container, m_key);
        const QByteArray stored = readFile(container);
        // After the 16-byte vector the rest is whole cipher blocks. Even an empty document gives
        // more than the vector, because the archive always carries its headers.
        EXPECT_EQ((stored.size() - 16) % 16, 0);
        EXPECT_GT(stored.size(), 16);

        EncryptedDocumentFile::unpackToFile(container, target, m_key);
        EXPECT_EQ(readFile(target), c.document);
#ifdef Q_OS_UNIX
        // A decrypted document is the owner's alone.
        EXPECT_EQ(QFile::permissions(target),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
#endif
        // All three readers must return the same bytes for the same container.
        EXPECT_EQ(EncryptedDocumentFile::unpackFileToBytes(container, m_key), c.document);
        EXPECT_EQ(EncryptedDocumentFile::unpackBytes(stored, m_key), c.document);
        // No temporary archive or partial file stays behind.
        EXPECT_EQ(filesIn(dir.path()),
                  (QStringList{QStringLiteral("copy.pdf"), QStringLiteral("doc.pdf"),
                               QStringLiteral("doc.pdf.encrypted")}));
    }
}

TEST_F(EncryptedDocumentFileTest, ArchiveHasOneDeflatedEntryNamedAfterTheContainer)
{
    // The UTF-8 flag is set whether or not the name needs it.
    for (const QString &folderName :
         {QStringLiteral("Verträge 契約"), QStringLiteral("cases/Version 1")}) {
        SCOPED_TRACE(folderName.toStdString());
        const QString folder = path(folderName);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString cache = folder + QStringLiteral("/Xy12ab.docx");
        const QString container = cache + QStringLiteral(".encrypted");
        writeFile(cache, textLikeBytes(20'000));
        const QDateTime packedAt(QDate(2026, 3, 14), QTime(9, 26, 55), Qt::LocalTime);

        EncryptedDocumentFile::pack(cache, container, m_key, packedAt);

        const QByteArray stored = readFile(container);
        const QByteArray archive = decryptArchive(m_key, stored);
        // The container is exactly the 16-byte vector plus the padded length of the archive's
        // ciphertext, so nothing else is appended.
        EXPECT_EQ(stored.size(), 16 + Aes256Cbc::ciphertextSize(archive.size()));
        const LocalHeader header = firstLocalHeader(archive);
        ASSERT_TRUE(header.valid);
        // The entry is named after the full container path in UTF-8, not after the cache file.
        EXPECT_EQ(header.name, container.toUtf8());
        // Bit 0x0800 of the general-purpose flags is the ZIP language-encoding flag, which marks
        // the name as UTF-8.
        EXPECT_TRUE(header.flags & 0x0800) << "UTF-8 name flag";
        // Method 8 is deflate.
        EXPECT_EQ(header.method, 8);
        // The DOS date packs years since 1980 from bit 9 up, the month from bit 5 and the day in
        // the low bits, giving 46 here. The time stores seconds halved, so 55 seconds is stored as
        // 27.
        EXPECT_EQ(header.dosDate, (46 << 9) | (3 << 5) | 14);
        EXPECT_EQ(header.dosTime, (9 << 11) | (26 << 5) | 27);
        EXPECT_EQ(centralEntryCount(archive), 1);
    }
}

TEST_F(EncryptedDocumentFileTest, CiphertextLengthFollowsPadding)
{
    // 100 bytes take 4 bytes of padding, 96 bytes a whole block: both give 112 bytes.
    for (const int archiveSize : {100, 96}) {
        SCOPED_TRACE(archiveSize);
        const QByteArray vector = Aes256Cbc::randomVector();
        const QByteArray container = makeContainer(m_key, vector, QByteArray(archiveSize, 'z'));
        // Both sizes give seven blocks, 112 bytes. 100 is six blocks plus 4 bytes, so padding
        // completes the seventh block. 96 is exactly six blocks, so padding adds a whole seventh.
        // Adding the 16-byte vector gives 128.
        EXPECT_EQ(container.size(), 128);
        EXPECT_EQ(Aes256Cbc::ciphertextSize(archiveSize), 112);
    }
}

TEST_F(EncryptedDocumentFileTest, EveryPackDrawsANewVector)
{
    const QString cache = path(QStringLiteral("doc.txt"));
    const QString container = cache + QStringLiteral(".encrypted");
    const QByteArray document = textLikeBytes(5'000);
    writeFile(cache, document);
    // One timestamp for both packs makes the two archives identical, so any difference in the
    // containers comes from the vector.
    const QDateTime packedAt = QDateTime::currentDateTime();

    EncryptedDocumentFile::pack(cache, container, m_key, packedAt);
    const QByteArray first = readFile(container);
    EncryptedDocumentFile::pack(cache, container, m_key, packedAt);
    const QByteArray second = readFile(container);

    // A new vector changes the first 16 bytes and, through CBC chaining, every ciphertext block
    // after them.
    EXPECT_NE(first.first(16), second.first(16));
    EXPECT_NE(first.sliced(16), second.sliced(16));
    EXPECT_EQ(decryptArchive(m_key, first), decryptArchive(m_key, second));
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(first, m_key), document);
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(second, m_key), document);
}

TEST_F(EncryptedDocumentFileTest, PackReplacesAnExistingContainer)
{
    const QString cache = path(QStringLiteral("doc"));
    const QString container = cache + QStringLiteral(".encrypted");
    writeFile(cache, QByteArray("fresh content"));
    // The old container is far larger than the new one, so any old bytes left at its end would
    // break decryption.
    writeFile(container, randomBytes(70'000));

    EncryptedDocumentFile::pack(cache, container, m_key);

    EXPECT_EQ(EncryptedDocumentFile::unpackFileToBytes(container, m_key),
              QByteArray("fresh content"));
}

TEST_F(EncryptedDocumentFileTest, UnpackReplacesAnExistingTarget)
{
    const QString cache = path(QStringLiteral("doc"));
    const QString container = cache + QStringLiteral(".encrypted");
    const QString target = path(QStringLiteral("target"));
    writeFile(cache, QByteArray("new"));
    // The old target is longer than the new content, so a write that did not truncate would leave
    // old bytes at the end.
    writeFile(target, QByteArray("a much longer old content"));

    EncryptedDocumentFile::pack(cache, container, m_key);
    EncryptedDocumentFile::unpackToFile(container, target, m_key);

    EXPECT_EQ(readFile(target), QByteArray("new"));
}

TEST_F(EncryptedDocumentFileTest, ReadersTakeTheFirstEntryWhateverItsName)
{
    // The first entry's name climbs out of its directory. The reader ignores entry names and
    // writes only to the target it is given.
    const QByteArray archive = storedZip(
        {{"../../elsewhere/first.txt", "first content"}, {"second.txt", "second content"}});
    const QByteArray container = makeContainer(m_key, Aes256Cbc::randomVector(), archive);
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(container, m_key), QByteArray("first content"));

    const QString containerPath = path(QStringLiteral("c.encrypted"));
    const QString target = path(QStringLiteral("plain"));
    writeFile(containerPath, container);
    EncryptedDocumentFile::unpackToFile(containerPath, target, m_key);
    EXPECT_EQ(readFile(target), QByteArray("first content"));
    // Only the container and the target exist, so nothing was written under the entry's own name.
    EXPECT_EQ(filesIn(m_dir.path()),
              (QStringList{QStringLiteral("c.encrypted"), QStringLiteral("plain")}));
}

TEST_F(EncryptedDocumentFileTest, BlockIndexThatDoesNotFitTheDataIsNotTrusted)
{
    // Four compressed blocks and the index of their sizes in the central directory's extra
    // field (id 0x5176: version, block size, count, then one size per block).
    const QByteArray document = textLikeBytes(3 * 1024 * 1024 + 5, 8);
    const QString cache = path(QStringLiteral("doc"));
    writeFile(cache, document);
    EncryptedDocumentFile::pack(cache, cache + QStringLiteral(".encrypted"), m_key);
    const QByteArray archive =
        decryptArchive(m_key, readFile(cache + QStringLiteral(".encrypted")));
    // Looks for the extra field by its id, stored little-endian, starting at the first central
    // directory header signature PK\1\2.
    const qsizetype field = archive.indexOf(QByteArray::fromHex("7651"), archive.indexOf("PK\1\2"));
    ASSERT_GT(field, 0);
    // Skips the extra field's 2-byte id and 2-byte length, then 9 bytes of version, block size and
    // count, which lands on the first block size.
    const qsizetype firstSize = field + 4 + 9;
    // Copies the archive, applies one change to it and seals the result under a fresh vector.
    const auto withIndex = [&](const std::function<void(QByteArray &)> &change) {
        QByteArray changed = archive;
        change(changed);
        return makeContainer(m_key, Aes256Cbc::randomVector(), changed);
    };
    // Reads the 32-bit little-endian size at position at, adds delta to it and writes it back.
    const auto addToSize = [](QByteArray &bytes, qsizetype at, int delta) {
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at) + delta;
        qToLittleEndian(size, bytes.data() + at);
    };

    // An index of another version, or with sizes that do not add up, is passed over and the
    // stream is inflated from its start.
    for (const auto &change : std::vector<std::function<void(QByteArray &)>>{
             [&](QByteArray &bytes) { bytes[field + 4] = 9; },
             [&](QByteArray &bytes) { addToSize(bytes, firstSize, 1); },
         }) {
        // EXPECT_TRUE with == keeps a failure from printing two multi-megabyte arrays.
        EXPECT_TRUE(EncryptedDocumentFile::unpackBytes(withIndex(change), m_key) == document);
    }
    // Sizes that add up but cut the blocks in the wrong places are damage.
    const QByteArray shifted = withIndex([&](QByteArray &bytes) {
        // Adding 1 and subtracting 1 keeps the total equal to the stream length. The index
        // therefore passes the sum check but cuts the stream away from the real block boundaries.
        addToSize(bytes, firstSize, 1);
        addToSize(bytes, firstSize + 4, -1);
    });
    try {
        EncryptedDocumentFile::unpackBytes(shifted, m_key);
        ADD_FAILURE() << "a shifted block was inflated";
    } catch (const DocumentContainerError &error) {
        EXPECT_EQ(error.reason(), DocumentContainerError::Reason::DamagedEntry);
    }
}

TEST_F(EncryptedDocumentFileTest, EntryNamesUseForwardSlashes)
{
    // Backslashes become forward slashes, and a path that has none passes through unchanged.
    EXPECT_EQ(EncryptedDocumentFile::entryNameFor(
                  QStringLiteral("C:\\Users\\Ann\\Documents\\c1\\v1\\d1.pdf.encrypted")),
              QStringLiteral("C:/Users/Ann/Documents/c1/v1/d1.pdf.encrypted"));
    EXPECT_EQ(EncryptedDocumentFile::entryNameFor(QStringLiteral("/home/ann/c1/v1/d1.encrypted")),
              QStringLiteral("/home/ann/c1/v1/d1.encrypted"));
}

TEST(Aes256CbcTest, PiecewiseCipherMatchesOneShot)
{
    const QByteArray key = testKey();
    const QByteArray vector = Aes256Cbc::randomVector();
    const QByteArray plain = randomBytes(10'000, 9);
    const QByteArray expected = Aes256Cbc::encrypt(key, vector, plain);
    // Piece sizes below the 16-byte block, not a multiple of it, equal to it and above it force
    // update to hold back partial blocks. Only the concatenation of all the output, including
    // finish, is compared with the one-shot result.
    for (const qsizetype piece : {1, 7, 16, 4096}) {
        SCOPED_TRACE(piece);
        Aes256Cbc encrypt(Aes256Cbc::Direction::Encrypt, key, vector);
        Aes256Cbc decrypt(Aes256Cbc::Direction::Decrypt, key, vector);
        QByteArray ciphertext;
        QByteArray roundTrip;
        for (qsizetype at = 0; at < plain.size(); at += piece) {
            ciphertext += encrypt.update(
                QByteArrayView(plain).sliced(at, std::min(piece, plain.size() - at)));
        }
        ciphertext += encrypt.finish();
        EXPECT_EQ(ciphertext, expected);
        for (qsizetype at = 0; at < ciphertext.size(); at += piece) {
            roundTrip += decrypt.update(
                QByteArrayView(ciphertext).sliced(at, std::min(piece, ciphertext.size() - at)));
        }
        roundTrip += decrypt.finish();
        EXPECT_EQ(roundTrip, plain);
    }
}

TEST(SingleEntryZipTest, DosTimesHoldEvenSecondsFrom1980)
{
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return SingleEntryZip::dosDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    const auto leap = at(2024, 2, 29, 23, 59, 59);
    // 2024 is 44 years after 1980, and 59 seconds halves down to 29.
    EXPECT_EQ(leap.date, (44 << 9) | (2 << 5) | 29);
    EXPECT_EQ(leap.time, (23 << 11) | (59 << 5) | 29);
    const auto early = at(1975, 6, 1, 12, 0, 0);
    // A date before 1980 clamps to the DOS minimum: year offset 0, month 1, day 1 and time 0.
    EXPECT_EQ(early.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(early.time, 0);
}

} // namespace
