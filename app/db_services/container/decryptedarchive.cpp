/*
 * Gives random access to the plain bytes of a container laid out as a 16-byte vector followed by
 * AES-256-CBC ciphertext. Opening checks the container length and decrypts only the last block,
 * with the block before it as vector, to validate the PKCS#7 padding and work out the plain size.
 * Each read then fetches the cipher blocks that cover the range plus the block before them,
 * decrypts them in place and returns a slice. Bytes come from memory when no path is set, and
 * otherwise from a new QFile opened for each read.
 */
#include "decryptedarchive.h"

#include "aes256cbc.h"
#include "documentcontainererror.h"

#include <QFile>
#include <algorithm>
#include <cstring>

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
    // A container must hold the vector and at least one block. For example, 16 bytes leaves no
    // ciphertext and 40 leaves 24, and both are rejected.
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
    // The file is opened here only to report access errors early and to take its size, since each
    // later read opens it again.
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
    QByteArray tail;
    // checkContainerLength guarantees at least 32 bytes, so this offset is never negative. For the
    // smallest container it is 0, and the tail is the vector plus the only block.
    containerBytes(m_containerSize - 2 * block, 2 * block, tail);
    const QByteArray last = Aes256Cbc::decryptBlocks(m_key, tail.first(block), tail.sliced(block));
    // decryptBlocks does not look at padding, so it is checked by hand. A last byte of 3 requires
    // the last three bytes to be 3, and 0 or a value above 16 fails.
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
    // For example, a 48-byte container (16-byte vector, 32 bytes of ciphertext) with padding 5
    // gives an archive of 27 bytes.
    m_size = m_containerSize - vectorSize - padding;
}

void DecryptedArchive::containerBytes(qint64 offset, qint64 length, QByteArray &buffer) const
{
    // With no path the container is m_bytes, and read() clamps its ranges so they stay inside it.
    if (m_path.isEmpty()) {
        buffer.resize(length);
        std::memcpy(buffer.data(), m_bytes.constData() + offset, size_t(length));
        return;
    }
    buffer.resize(length);
    // One file object per read keeps reads on several threads apart.
    QFile container(m_path);
    qint64 filled = -1;
    // Short reads are retried until the range is filled. A read that returns 0 or -1 ends the loop
    // with filled short, and that becomes a FileAccess error.
    if (container.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && container.seek(offset)) {
        filled = 0;
        while (filled < length) {
            const qint64 read = container.read(buffer.data() + filled, length - filled);
            if (read <= 0)
                break;
            filled += read;
        }
    }
    if (filled != length) {
        throw DocumentContainerError(Reason::FileAccess,
                                     QStringLiteral("Cannot read the container %1: %2")
                                         .arg(m_path, container.errorString()));
    }
}

QByteArray DecryptedArchive::read(qint64 offset, qint64 length) const
{
    QByteArray buffer;
    const QByteArrayView bytes = read(offset, length, buffer);
    if (bytes.isEmpty())
        return {};
    // Taking bytes off the front only moves the start of the array: no copy of the block.
    buffer.remove(0, bytes.data() - buffer.constData());
    buffer.truncate(bytes.size());
    return buffer;
}

QByteArrayView DecryptedArchive::read(qint64 offset, qint64 length, QByteArray &buffer) const
{
    // Ranges are clipped to the archive: a negative offset becomes 0, and a range starting at or
    // past the end yields an empty view.
    offset = std::clamp<qint64>(offset, 0, m_size);
    length = std::clamp<qint64>(length, 0, m_size - offset);
    if (length == 0)
        return {};
    // Container offsets of the first cipher block read and of the end of the last one; the
    // block before the first is its vector.
    const qint64 first = vectorSize + offset / block * block;
    const qint64 end = vectorSize + (offset + length + block - 1) / block * block;
    containerBytes(first - block, end - first + block, buffer);
    // The leading block stays ciphertext and acts as the vector. Only the blocks after it are
    // decrypted, so the caller's bytes start at block plus offset % block (20 in the example).
    Aes256Cbc::decryptBlocksInPlace(m_key, buffer.first(block), buffer.data() + block,
                                    buffer.size() - block);
    return QByteArrayView(buffer).sliced(block + offset % block, length);
}

} // namespace qv::services
