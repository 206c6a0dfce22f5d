#pragma once

#include <QByteArray>
#include <QString>

namespace qv::services {

/// The ZIP archive inside a document container, read in place: a read decrypts only the
/// cipher blocks it touches, so the archive never lies on disk or in memory in the clear as a
/// whole. The padding is checked when the archive is opened, before anything else is read.
///
/// Reads are independent of each other and may run on several threads at once.
class DecryptedArchive
{
public:
    /// Opens the container file at path. Throws DocumentContainerError: InvalidKey, FileAccess,
    /// TooShort, BadCiphertextLength or BadPadding.
    static DecryptedArchive fromFile(const QString &path, const QByteArray &key);
    /// The same for a container held in memory.
    static DecryptedArchive fromBytes(const QByteArray &container, const QByteArray &key);

    /// Length of the archive: the ciphertext without its padding.
    qint64 size() const { return m_size; }

    /// The archive's bytes [offset, offset + length), cut to its end. Throws
    /// DocumentContainerError (FileAccess) when the container file cannot be read.
    QByteArray read(qint64 offset, qint64 length) const;
    /// The same bytes, decrypted in buffer, whose memory is reused when it is large enough.
    QByteArrayView read(qint64 offset, qint64 length, QByteArray &buffer) const;

    /// Checks that a container of length bytes can hold an archive at all.
    static void checkContainerLength(qint64 length);

private:
    DecryptedArchive(QString path, QByteArray bytes, QByteArray key);

    /// Container bytes [offset, offset + length), from the file or from memory, into buffer.
    void containerBytes(qint64 offset, qint64 length, QByteArray &buffer) const;
    void openArchive();

    QString m_path;
    QByteArray m_bytes;
    QByteArray m_key;
    qint64 m_containerSize = 0;
    qint64 m_size = 0;
};

} // namespace qv::services
