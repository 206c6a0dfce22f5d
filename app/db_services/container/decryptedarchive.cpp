#include "decryptedarchive.h"

#include "aes256cbc.h"
#include "documentcontainererror.h"

#include <QFile>
#include <algorithm>

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

constexpr qint64 block = Aes256Cbc::blockSize;
constexpr qint64 vectorSize = Aes256Cbc::vectorSize;

} // namespace

DecryptedArchive::DecryptedArchive(QString path, QByteArray bytes, QByteArray key)
    : m_path(std::move(path))
    , m_bytes(std::move(bytes))
    , m_key(std::move(key))
{}

void DecryptedArchive::checkContainerLength(qint64 length)
{
    if (length < vectorSize) {
        throw DocumentContainerError(
            Reason::TooShort,
            QStringLiteral("The container holds %1 bytes, fewer than its %2-byte vector.")
                .arg(length)
                .arg(vectorSize));
    }
    const qint64 ciphertext = length - vectorSize;
    if (ciphertext == 0 || ciphertext % block != 0) {
        throw DocumentContainerError(
            Reason::BadCiphertextLength,
            QStringLiteral("The container's ciphertext of %1 bytes is not a whole, non-empty "
                           "number of %2-byte blocks.")
                .arg(ciphertext)
                .arg(block));
    }
}

DecryptedArchive DecryptedArchive::fromFile(const QString &path, const QByteArray &key)
{
    Aes256Cbc::checkKey(key);
    QFile container(path);
    if (!container.open(QIODevice::ReadOnly)) {
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("Cannot open the container %1: %2").arg(path, container.errorString()));
    }
    DecryptedArchive archive(path, {}, key);
    archive.m_containerSize = container.size();
    archive.openArchive();
    return archive;
}

DecryptedArchive DecryptedArchive::fromBytes(const QByteArray &container, const QByteArray &key)
{
    Aes256Cbc::checkKey(key);
    DecryptedArchive archive({}, container, key);
    archive.m_containerSize = container.size();
    archive.openArchive();
    return archive;
}

void DecryptedArchive::openArchive()
{
    checkContainerLength(m_containerSize);
    // The last block with the one before it (or the vector) is all the padding check needs.
    const QByteArray tail = containerBytes(m_containerSize - 2 * block, 2 * block);
    const QByteArray last = Aes256Cbc::decryptBlocks(m_key, tail.first(block), tail.sliced(block));
    const int padding = static_cast<unsigned char>(last.back());
    bool valid = padding >= 1 && padding <= block;
    for (qsizetype i = block - padding; valid && i < block; ++i)
        valid = static_cast<unsigned char>(last.at(i)) == padding;
    if (!valid) {
        throw DocumentContainerError(
            Reason::BadPadding,
            QStringLiteral("The padding of the decrypted data is invalid: wrong key or damaged "
                           "data."));
    }
    m_size = m_containerSize - vectorSize - padding;
}

QByteArray DecryptedArchive::containerBytes(qint64 offset, qint64 length) const
{
    if (m_path.isEmpty())
        return m_bytes.sliced(offset, length);
    // One file object per read keeps reads on several threads apart.
    QFile container(m_path);
    QByteArray bytes;
    if (container.open(QIODevice::ReadOnly) && container.seek(offset))
        bytes = container.read(length);
    if (bytes.size() != length) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("Cannot read the container %1: %2")
                                         .arg(m_path, container.errorString()));
    }
    return bytes;
}

QByteArray DecryptedArchive::read(qint64 offset, qint64 length) const
{
    offset = std::clamp<qint64>(offset, 0, m_size);
    length = std::clamp<qint64>(length, 0, m_size - offset);
    if (length == 0)
        return {};
    // Container offsets of the first cipher block read and of the end of the last one; the
    // block before the first is its vector.
    const qint64 first = vectorSize + offset / block * block;
    const qint64 end = vectorSize + (offset + length + block - 1) / block * block;
    const QByteArray ciphertext = containerBytes(first - block, end - first + block);
    const QByteArray plain = Aes256Cbc::decryptBlocks(m_key, ciphertext.first(block),
                                                      QByteArrayView(ciphertext).sliced(block));
    return plain.sliced(offset % block, length);
}

} // namespace qv::services
