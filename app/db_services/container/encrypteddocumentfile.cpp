/*
 * Writes and reads the encrypted document container. pack streams the cache file through
 * SingleEntryZip into an Aes256Cbc cipher and out to a QSaveFile, vector first. Each unpack
 * function starts from a DecryptedArchive and lets SingleEntryZip::unpackFirstEntry pass chunks to
 * a file or to a growing byte array. Files are written through QSaveFile, so nothing replaces an
 * existing file until commit succeeds. EarlyWriteback starts disk writes as the bytes pile up.
 */
#include "encrypteddocumentfile.h"

#include "aes256cbc.h"
#include "decryptedarchive.h"
#include "documentcontainererror.h"
#include "earlywriteback.h"
#include "singleentryzip.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <limits>

Q_LOGGING_CATEGORY(lcDocumentContainer, "quorvel.services.container", QtInfoMsg)

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

// Every file fault becomes a FileAccess error whose message reads "<what> <path>: <detail>", the
// detail being the device's error text.
[[noreturn]] void throwFileError(const QString &what, const QString &path, const QString &detail)
{
    throw DocumentContainerError(Reason::FileAccess,
                                 QStringLiteral("%1 %2: %3").arg(what, path, detail));
}

void writeAll(QIODevice &device, QByteArrayView bytes, const QString &path)
{
    // An empty view skips the write call. A short write counts as a failure, because a piece only
    // partly written would leave a gap in the output.
    if (!bytes.isEmpty() && device.write(bytes.data(), bytes.size()) != bytes.size()) {
        throwFileError(QStringLiteral("Cannot write"), path, device.errorString());
    }
}

} // namespace

QString EncryptedDocumentFile::entryNameFor(const QString &containerPath)
{
    QString name = containerPath;
    // Only backslashes change, so "C:\cache\1.encrypted" becomes "C:/cache/1.encrypted" and
    // everything else stays as given.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

void EncryptedDocumentFile::pack(const QString &cacheFilePath, const QString &containerPath,
                                 const QByteArray &key, const QDateTime &packedAt)
{
    // The key is checked and the vector made before either file is opened.
    Aes256Cbc::checkKey(key);
    const QByteArray vector = Aes256Cbc::randomVector();
    Aes256Cbc cipher(Aes256Cbc::Direction::Encrypt, key, vector);

    // Checked first so that a missing or non-regular source gets its own message rather than an
    // open error.
    if (!QFileInfo(cacheFilePath).isFile()) {
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("The document file %1 does not exist.").arg(cacheFilePath));
    }
    QFile source(cacheFilePath);
    if (!source.open(QIODevice::ReadOnly)) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("The document file %1 cannot be read: %2")
                                         .arg(cacheFilePath, source.errorString()));
    }
    QSaveFile output(containerPath);
    if (!output.open(QIODevice::WriteOnly)) {
        throwFileError(QStringLiteral("Cannot create the container"), containerPath,
                       output.errorString());
    }
    // The archive goes straight into the cipher: it never lies on disk in the clear.
    EarlyWriteback writeback(output);
    // The plain vector comes before any ciphertext. Its bytes count toward the early writeback
    // like all the others.
    writeAll(output, vector, containerPath);
    writeback.written(vector.size());
    qint64 archiveSize = 0;
    // One buffer serves every update call. Each sealed view is written out before the next piece
    // is encrypted.
    QByteArray encrypted;
    SingleEntryZip::pack(source, entryNameFor(containerPath), packedAt, [&](QByteArrayView piece) {
        // archiveSize counts the plaintext ZIP bytes and is used only in the debug log.
        archiveSize += piece.size();
        const QByteArrayView sealed = cipher.update(piece, encrypted);
        writeAll(output, sealed, containerPath);
        writeback.written(sealed.size());
    });
    // finish yields the cipher's last padded output, which must follow everything update produced.
    writeAll(output, cipher.finish(), containerPath);
    // Only commit moves the temporary file to containerPath. If anything above throws, the
    // QSaveFile is destroyed uncommitted and any old container stays in place.
    if (!output.commit()) {
        throwFileError(QStringLiteral("Cannot write the container"), containerPath,
                       output.errorString());
    }
    qCDebug(lcDocumentContainer) << "wrote container" << containerPath << "archive bytes"
                                 << archiveSize;
}

void EncryptedDocumentFile::unpackToFile(const QString &containerPath, const QString &targetPath,
                                         const QByteArray &key)
{
    // The archive is opened before the target is created, so failures in opening it leave no
    // output file.
    const DecryptedArchive archive = DecryptedArchive::fromFile(containerPath, key);
    QSaveFile target(targetPath);
    // The decrypted document is the owner's alone from its first byte on.
    if (!target.open(QIODevice::WriteOnly) ||
        !target.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                               QFile::WriteUser)) {
        throwFileError(QStringLiteral("Cannot create"), targetPath, target.errorString());
    }
    EarlyWriteback writeback(target);
    // No size bound here, because the content goes to disk rather than into memory.
    SingleEntryZip::unpackFirstEntry(archive, std::numeric_limits<qint64>::max(),
                                     [&](QByteArrayView chunk) {
                                         writeAll(target, chunk, targetPath);
                                         writeback.written(chunk.size());
                                     });
    if (!target.commit()) {
        throwFileError(QStringLiteral("Cannot write"), targetPath, target.errorString());
    }
    qCDebug(lcDocumentContainer) << "unpacked container" << containerPath << "to" << targetPath;
}

QByteArray EncryptedDocumentFile::unpackFileToBytes(const QString &containerPath,
                                                    const QByteArray &key, qint64 maxSize)
{
    const DecryptedArchive archive = DecryptedArchive::fromFile(containerPath, key);
    QByteArray document;
    // maxSize bounds how large the returned byte array may grow.
    SingleEntryZip::unpackFirstEntry(archive, maxSize,
                                     [&](QByteArrayView chunk) { document.append(chunk); });
    return document;
}

QByteArray EncryptedDocumentFile::unpackBytes(const QByteArray &container, const QByteArray &key,
                                              qint64 maxSize)
{
    // Works like unpackFileToBytes, except that the container's bytes are already in memory.
    const DecryptedArchive archive = DecryptedArchive::fromBytes(container, key);
    QByteArray document;
    SingleEntryZip::unpackFirstEntry(archive, maxSize,
                                     [&](QByteArrayView chunk) { document.append(chunk); });
    return document;
}

} // namespace qv::services
