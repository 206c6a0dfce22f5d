#include "encrypteddocumentfile.h"

#include "aes256cbc.h"
#include "documentcontainererror.h"
#include "singleentryzip.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryFile>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcDocumentContainer, "quorvel.services.container", QtInfoMsg)

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

constexpr qint64 chunkSize = 1 << 20;

[[noreturn]] void throwFileError(const QString &what, const QString &path, const QString &detail)
{
    throw DocumentContainerError(Reason::FileAccess,
                                 QStringLiteral("%1 %2: %3").arg(what, path, detail));
}

void writeAll(QIODevice &device, QByteArrayView bytes, const QString &path)
{
    if (!bytes.isEmpty() && device.write(bytes.data(), bytes.size()) != bytes.size()) {
        throwFileError(QStringLiteral("Cannot write"), path, device.errorString());
    }
}

void checkContainerLength(qint64 length)
{
    if (length < EncryptedDocumentFile::vectorSize) {
        throw DocumentContainerError(
            Reason::TooShort,
            QStringLiteral("The container holds %1 bytes, fewer than its %2-byte vector.")
                .arg(length)
                .arg(EncryptedDocumentFile::vectorSize));
    }
    const qint64 ciphertext = length - EncryptedDocumentFile::vectorSize;
    if (ciphertext == 0 || ciphertext % Aes256Cbc::blockSize != 0) {
        throw DocumentContainerError(
            Reason::BadCiphertextLength,
            QStringLiteral("The container's ciphertext of %1 bytes is not a whole, non-empty "
                           "number of %2-byte blocks.")
                .arg(ciphertext)
                .arg(Aes256Cbc::blockSize));
    }
}

std::unique_ptr<QTemporaryFile> temporaryBeside(const QString &path)
{
    auto file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX.zip"));
    if (!file->open()) {
        throwFileError(QStringLiteral("Cannot create a temporary file beside"), path,
                       file->errorString());
    }
    return file;
}

/// Decrypts the container in pieces into a temporary archive beside it; the padding is checked
/// before the archive is looked at.
std::unique_ptr<QTemporaryFile> decryptToTemporaryArchive(const QString &containerPath,
                                                          const QString &besidePath,
                                                          const QByteArray &key)
{
    Aes256Cbc::checkKey(key);
    QFile container(containerPath);
    if (!container.open(QIODevice::ReadOnly)) {
        throwFileError(QStringLiteral("Cannot open the container"), containerPath,
                       container.errorString());
    }
    checkContainerLength(container.size());
    const QByteArray vector = container.read(EncryptedDocumentFile::vectorSize);
    if (vector.size() != EncryptedDocumentFile::vectorSize) {
        throwFileError(QStringLiteral("Cannot read the container"), containerPath,
                       container.errorString());
    }
    Aes256Cbc cipher(Aes256Cbc::Direction::Decrypt, key, vector);
    auto archive = temporaryBeside(besidePath);
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = container.read(buffer.data(), buffer.size());
        if (read < 0) {
            throwFileError(QStringLiteral("Cannot read the container"), containerPath,
                           container.errorString());
        }
        if (read == 0) {
            break;
        }
        writeAll(*archive, cipher.update(QByteArrayView(buffer.constData(), read)),
                 archive->fileName());
    }
    writeAll(*archive, cipher.finish(), archive->fileName());
    if (!archive->flush()) {
        throwFileError(QStringLiteral("Cannot write"), archive->fileName(), archive->errorString());
    }
    archive->close();
    return archive;
}

} // namespace

QString EncryptedDocumentFile::entryNameFor(const QString &containerPath)
{
    QString name = containerPath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

void EncryptedDocumentFile::pack(const QString &cacheFilePath, const QString &containerPath,
                                 const QByteArray &key, const QDateTime &packedAt)
{
    Aes256Cbc::checkKey(key);
    const QByteArray vector = Aes256Cbc::randomVector();
    Aes256Cbc cipher(Aes256Cbc::Direction::Encrypt, key, vector);

    // libzip goes back to finish its headers, so the archive is built in a file first and then
    // encrypted in pieces into the container.
    auto archive = temporaryBeside(containerPath);
    archive->close();
    SingleEntryZip::pack(cacheFilePath, archive->fileName(), entryNameFor(containerPath), packedAt);

    QFile plain(archive->fileName());
    if (!plain.open(QIODevice::ReadOnly)) {
        throwFileError(QStringLiteral("Cannot read the archive"), plain.fileName(),
                       plain.errorString());
    }
    QSaveFile output(containerPath);
    if (!output.open(QIODevice::WriteOnly)) {
        throwFileError(QStringLiteral("Cannot create the container"), containerPath,
                       output.errorString());
    }
    writeAll(output, vector, containerPath);
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    qint64 archiveSize = 0;
    for (;;) {
        const qint64 read = plain.read(buffer.data(), buffer.size());
        if (read < 0) {
            throwFileError(QStringLiteral("Cannot read the archive"), plain.fileName(),
                           plain.errorString());
        }
        if (read == 0) {
            break;
        }
        archiveSize += read;
        writeAll(output, cipher.update(QByteArrayView(buffer.constData(), read)), containerPath);
    }
    writeAll(output, cipher.finish(), containerPath);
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
    const auto archive = decryptToTemporaryArchive(containerPath, targetPath, key);
    QSaveFile target(targetPath);
    // The decrypted document is the owner's alone from its first byte on.
    if (!target.open(QIODevice::WriteOnly) ||
        !target.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                               QFile::WriteUser)) {
        throwFileError(QStringLiteral("Cannot create"), targetPath, target.errorString());
    }
    SingleEntryZip::unpackFirstEntry(
        archive->fileName(), std::numeric_limits<qint64>::max(),
        [&](QByteArrayView chunk) { writeAll(target, chunk, targetPath); });
    if (!target.commit()) {
        throwFileError(QStringLiteral("Cannot write"), targetPath, target.errorString());
    }
    qCDebug(lcDocumentContainer) << "unpacked container" << containerPath << "to" << targetPath;
}

QByteArray EncryptedDocumentFile::unpackFileToBytes(const QString &containerPath,
                                                    const QByteArray &key, qint64 maxSize)
{
    const auto archive = decryptToTemporaryArchive(containerPath, containerPath, key);
    QByteArray document;
    SingleEntryZip::unpackFirstEntry(archive->fileName(), maxSize,
                                     [&](QByteArrayView chunk) { document.append(chunk); });
    return document;
}

QByteArray EncryptedDocumentFile::unpackBytes(const QByteArray &container, const QByteArray &key,
                                              qint64 maxSize)
{
    Aes256Cbc::checkKey(key);
    checkContainerLength(container.size());
    const QByteArray archive = Aes256Cbc::decrypt(key, container.first(vectorSize),
                                                  QByteArrayView(container).sliced(vectorSize));
    QByteArray document;
    SingleEntryZip::unpackFirstEntry(archive, maxSize,
                                     [&](QByteArrayView chunk) { document.append(chunk); });
    return document;
}

} // namespace qv::services
