/*
 * Checks that each way a container can be broken raises a DocumentContainerError with the expected
 * reason and a non-empty message, from too few bytes through bad padding to a damaged ZIP entry.
 * Each damaged container goes to the in-memory reader, the file-to-file reader and the
 * file-to-bytes reader, and all three must report the same reason. The file-to-file reader must
 * neither create its target nor change an earlier copy of it. Further tests cover keys of the
 * wrong length, missing input files and the in-memory size limit. A case's bytes depend only on
 * the fixed vector, the test key and the archive.
 */
#include "container_testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <db_services/container/aes256cbc.h>
#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace qv::services;
using namespace qv::services::testing;
using Reason = DocumentContainerError::Reason;

namespace {

// A constant initialization vector, so sealing the same archive twice gives identical bytes and a
// flipped ciphertext byte decrypts the same way on every run.
QByteArray fixedVector()
{
    return QByteArray::fromHex("00112233445566778899aabbccddeeff");
}

/// The archive the production writer makes for a text document.
QByteArray realArchive()
{
    // Packs a 40,000-byte text document with the production writer, then decrypts the result with
    // the test helper to get the archive exactly as written, compressed data included.
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("doc.txt"));
    writeFile(cache, textLikeBytes(40'000, 5));
    EncryptedDocumentFile::pack(cache, cache + QStringLiteral(".encrypted"), testKey());
    return decryptArchive(testKey(), readFile(cache + QStringLiteral(".encrypted")));
}

QByteArray sealed(const QByteArray &archive)
{
    return makeContainer(testKey(), fixedVector(), archive);
}

// Runs call and returns the reason it threw as a one-element set, or an empty set when it returned
// normally. Only DocumentContainerError is caught, so any other exception fails the test, and each
// caught error must carry a message.
std::set<Reason> thrownBy(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DocumentContainerError &error) {
        EXPECT_FALSE(error.message().isEmpty());
        return {error.reason()};
    }
    return {};
}

struct DamagedCase
{
    const char *label;
    std::function<QByteArray()> container;
    // The reasons a case may give. The wrong-key case lists two because another key yields garbage
    // that sometimes still ends in valid padding and then fails as a ZIP instead.
    std::set<Reason> accepted;
};

TEST(DamagedContainerTest, EachDamageGivesItsErrorAndNoTarget)
{
    // A fixed archive and vector keep the outcome of damaging the ciphertext the same on every
    // run: without an authentication tag, damage passes the padding check now and then.
    const QByteArray fixedArchive = storedZip({{"doc.txt", textLikeBytes(5'000, 5)}});
    const QByteArray good = sealed(fixedArchive);
    // XORs one byte of a by-value copy with a nonzero mask, so that byte always changes and the
    // original stays intact.
    const auto flipped = [](QByteArray bytes, qsizetype at) {
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        return bytes;
    };
    // Lengths trace as follows: 0 and 15 bytes are shorter than the 16-byte vector; the vector
    // alone leaves no ciphertext; 17 bytes, or 5 bytes cut from whole blocks, leave a partial
    // block; dropping the last 16 bytes leaves a final block that holds archive data rather than
    // padding.
    const DamagedCase cases[] = {
        {"empty file", [] { return QByteArray(); }, {Reason::TooShort}},
        {"15 bytes", [] { return QByteArray(15, 'a'); }, {Reason::TooShort}},
        {"vector without ciphertext", [] { return fixedVector(); }, {Reason::BadCiphertextLength}},
        {"ciphertext of 17 bytes",
         []() -> QByteArray { return fixedVector() + QByteArray(17, 'b'); },
         {Reason::BadCiphertextLength}},
        {"ciphertext cut mid-block",
         [&] { return good.first(good.size() - 5); },
         {Reason::BadCiphertextLength}},
        {"last block damaged",
         [&] { return flipped(good, good.size() - 1); },
         {Reason::BadPadding}},
        {"last block dropped", [&] { return good.first(good.size() - 16); }, {Reason::BadPadding}},
        {"wrong key",
         [&] { return makeContainer(otherKey(), fixedVector(), fixedArchive); },
         {Reason::BadPadding, Reason::NotZip}},
        {"no archive inside", [] { return sealed(textLikeBytes(500)); }, {Reason::NotZip}},
        {"nothing inside", [] { return sealed(QByteArray()); }, {Reason::NotZip}},
        {"archive cut in half",
         [] {
             const QByteArray archive = realArchive();
             // Halving drops the central directory that a ZIP keeps at its end, so the bytes no
             // longer read as an archive.
             return sealed(archive.first(archive.size() / 2));
         },
         {Reason::NotZip}},
        {"archive without entries", [] { return sealed(emptyZip()); }, {Reason::EmptyArchive}},
        {"entry checksum wrong",
         [] {
             return sealed(storedZip({{"a", "content", /*corruptCrc=*/true}}));
         },
         {Reason::DamagedEntry}},
        {"compressed data damaged",
         [&] {
             const QByteArray archive = realArchive();
             // 30 is the fixed size of a ZIP local file header. Adding the name length moves past
             // the header, and the extra 200 places the flipped byte well inside the deflated
             // data.
             return sealed(flipped(archive, firstLocalHeader(archive).name.size() + 30 + 200));
         },
         {Reason::DamagedEntry}},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray container = c.container();
        const std::set<Reason> fromBytes =
            thrownBy([&] { EncryptedDocumentFile::unpackBytes(container, testKey()); });
        // One reason means the call threw; an empty set would mean the damaged bytes were
        // accepted.
        ASSERT_EQ(fromBytes.size(), 1u);
        EXPECT_TRUE(c.accepted.count(*fromBytes.begin()))
            << DocumentContainerError::reasonName(*fromBytes.begin()).toStdString();

        // Each case gets its own directory, so leftovers from one case cannot affect the next.
        QTemporaryDir dir;
        const QString containerPath = dir.filePath(QStringLiteral("d.pdf.encrypted"));
        const QString target = dir.filePath(QStringLiteral("d.pdf"));
        writeFile(containerPath, container);
        EXPECT_EQ(thrownBy([&] {
                      EncryptedDocumentFile::unpackToFile(containerPath, target, testKey());
                  }),
                  fromBytes);
        // A failed unpack must not leave a partial or empty target behind.
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(
            thrownBy([&] { EncryptedDocumentFile::unpackFileToBytes(containerPath, testKey()); }),
            fromBytes);

        // An earlier good copy of the document survives a failed download over it.
        writeFile(target, QByteArray("earlier copy"));
        EXPECT_EQ(thrownBy([&] {
                      EncryptedDocumentFile::unpackToFile(containerPath, target, testKey());
                  }),
                  fromBytes);
        EXPECT_EQ(readFile(target), QByteArray("earlier copy"));
        // Only the untouched target and the container remain, so no temporary file is left behind.
        EXPECT_EQ(filesIn(dir.path()),
                  (QStringList{QStringLiteral("d.pdf"), QStringLiteral("d.pdf.encrypted")}));
    }
}

TEST(DamagedContainerTest, KeysOfAnotherLengthAreRefused)
{
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("doc"));
    const QString container = cache + QStringLiteral(".encrypted");
    writeFile(cache, QByteArray("content"));
    EncryptedDocumentFile::pack(cache, container, testKey());
    const QByteArray stored = readFile(container);

    for (const int length : {0, 16, 31, 33, 64}) {
        SCOPED_TRACE(length);
        // leftJustified truncates the test key, or pads it with 'k', to the given length. Because
        // the test key is 32 bytes, 31 and 33 sit one byte on either side of it, and 0, 16 and 64
        // lie further off.
        const QByteArray key = testKey().leftJustified(length, 'k', true);
        const QString other = dir.filePath(QStringLiteral("other.encrypted"));
        EXPECT_EQ(thrownBy([&] { EncryptedDocumentFile::pack(cache, other, key); }),
                  std::set<Reason>{Reason::InvalidKey});
        // The key is refused before pack creates its output file.
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_EQ(thrownBy([&] { EncryptedDocumentFile::unpackBytes(stored, key); }),
                  std::set<Reason>{Reason::InvalidKey});
        EXPECT_EQ(thrownBy([&] {
                      EncryptedDocumentFile::unpackToFile(container,
                                                          dir.filePath(QStringLiteral("t")), key);
                  }),
                  std::set<Reason>{Reason::InvalidKey});
    }
    // None of the refused calls left a file behind, including the unpack target t.
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{QStringLiteral("doc"), QStringLiteral("doc.encrypted")}));
}

TEST(DamagedContainerTest, MissingFilesAreFileErrorsThatChangeNothing)
{
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("doc.encrypted"));
    writeFile(container, QByteArray("previous container"));

    // Packing from a missing source must fail without touching the container already at the
    // destination.
    EXPECT_EQ(thrownBy([&] {
                  EncryptedDocumentFile::pack(dir.filePath(QStringLiteral("missing")), container,
                                              testKey());
              }),
              std::set<Reason>{Reason::FileAccess});
    EXPECT_EQ(readFile(container), QByteArray("previous container"));
    EXPECT_EQ(thrownBy([&] {
                  EncryptedDocumentFile::unpackToFile(dir.filePath(QStringLiteral("none")),
                                                      dir.filePath(QStringLiteral("t")), testKey());
              }),
              std::set<Reason>{Reason::FileAccess});
    // Unpacking a missing container did not create its target.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("doc.encrypted")});
}

TEST(DamagedContainerTest, InMemoryReadersRefuseOversizeEntries)
{
    const QByteArray container =
        makeContainer(testKey(), fixedVector(), storedZip({{"a", QByteArray(100, 'q')}}));
    // The third argument caps the entry size. A 100-byte entry passes a cap of 100 and fails a cap
    // of 99, so the cap is inclusive.
    EXPECT_EQ(EncryptedDocumentFile::unpackBytes(container, testKey(), 100), QByteArray(100, 'q'));
    EXPECT_EQ(thrownBy([&] { EncryptedDocumentFile::unpackBytes(container, testKey(), 99); }),
              std::set<Reason>{Reason::OversizeEntry});
}

} // namespace
