#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qv::services {

/// The encrypted container in which a document travels and is stored: a 16-byte random
/// initialisation vector, then the AES-256-CBC ciphertext (PKCS#7 padding) of a ZIP archive with
/// one deflated entry holding the document's bytes. No header, length or tag.
///
/// Every operation takes the 32-byte document key and throws DocumentContainerError on failure;
/// a failed operation leaves no partial output file and never replaces an existing one. Files
/// are processed in pieces, so memory use does not grow with the document's size (except for
/// the functions that return the document as bytes).
class EncryptedDocumentFile
{
public:
    static constexpr qsizetype vectorSize = 16;
    /// The largest document the functions returning bytes accept by default.
    static constexpr qint64 defaultMaxInMemorySize = qint64(1) << 30;

    /// Packs the bytes of cacheFilePath into the archive, its entry named containerPath with
    /// every "\" replaced by "/" and dated packedAt, encrypts it under key with a fresh vector
    /// and writes containerPath: the vector, then the ciphertext. An existing file of that name
    /// is replaced once the new container is complete (temporary file, then rename).
    static void pack(const QString &cacheFilePath, const QString &containerPath,
                     const QByteArray &key,
                     const QDateTime &packedAt = QDateTime::currentDateTime());

    /// Decrypts and unpacks containerPath and writes the first entry's content to targetPath,
    /// creating or replacing it once complete. The folder of targetPath must exist.
    static void unpackToFile(const QString &containerPath, const QString &targetPath,
                             const QByteArray &key);

    /// The document in containerPath as bytes; an entry larger than maxSize is refused
    /// (OversizeEntry).
    static QByteArray unpackFileToBytes(const QString &containerPath, const QByteArray &key,
                                        qint64 maxSize = defaultMaxInMemorySize);

    /// The document in a container held in memory.
    static QByteArray unpackBytes(const QByteArray &container, const QByteArray &key,
                                  qint64 maxSize = defaultMaxInMemorySize);

    /// The archive entry's name for a container file: its path with "/" separators.
    static QString entryNameFor(const QString &containerPath);
};

} // namespace qv::services
