/*
 * Helpers for container tests: fixed keys, file access that throws on failure, repeatable sample
 * data, and raw container and archive building that bypasses the production reader and writer.
 * makeContainer and decryptArchive share one layout, a 16-byte vector followed by the AES-256-CBC
 * ciphertext. storedZip writes uncompressed entries, a central directory and an end record, and
 * firstLocalHeader and centralEntryCount read fields back from fixed offsets of that layout.
 */
#include "container_testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <db_services/container/aes256cbc.h>
#include <stdexcept>

namespace qv::services::testing {

// Byte i is i * 7 + 3, so the key is the same on every run; e.g. byte 0 is 3 and byte 1 is 10.
QByteArray testKey()
{
    QByteArray key(32, Qt::Uninitialized);
    for (int i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(i * 7 + 3);
    }
    return key;
}

QByteArray otherKey()
{
    QByteArray key = testKey();
    // Flipping one bit of byte 5 gives a key that differs from testKey in that byte alone.
    key[5] = static_cast<char>(key[5] ^ 0x40);
    return key;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so a test never goes on with a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write test file " + path.toStdString());
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read test file " + path.toStdString());
    }
    return file.readAll();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Appends words from the fixed list, picked by a generator seeded with seed, and now and then a
// number, until size is reached, then truncates to exactly size, so one seed always gives the same
// bytes.
QByteArray textLikeBytes(qsizetype size, quint32 seed)
{
    static const char *const words[] = {"agreement ", "clause ", "party ",  "shall ",
                                        "version ",   "the ",    "of ",     "delivery ",
                                        "payment ",   "2026 ",   "annex\n", "terms "};
    QRandomGenerator generator(seed);
    QByteArray bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        bytes.append(words[generator.bounded(12)]);
        if (generator.bounded(8) == 0) {
            bytes.append(QByteArray::number(generator.generate()));
        }
    }
    bytes.truncate(size);
    return bytes;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

QByteArray makeContainer(const QByteArray &key, const QByteArray &vector, const QByteArray &archive)
{
    return vector + Aes256Cbc::encrypt(key, vector, archive);
}

QByteArray decryptArchive(const QByteArray &key, const QByteArray &container)
{
    // Reverses makeContainer by splitting at byte 16: the first 16 bytes are the vector and the
    // rest is ciphertext.
    return Aes256Cbc::decrypt(key, container.first(16), QByteArrayView(container).sliced(16));
}

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives an all-ones mask when it is 1 and zero
            // otherwise, so the polynomial is XORed in only for odd values, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes the low 16 bits little-endian, low byte first; put32 builds on it the same way.
void put16(QByteArray &out, quint32 value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

quint32 get16(const QByteArray &in, qsizetype at)
{
    return static_cast<quint8>(in[at]) | (static_cast<quint8>(in[at + 1]) << 8);
}

quint32 get32(const QByteArray &in, qsizetype at)
{
    return get16(in, at) | (get16(in, at + 2) << 16);
}

} // namespace

QByteArray storedZip(const std::vector<ZipEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const ZipEntry &entry : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        // corruptCrc flips the lowest checksum bit, and the same wrong value goes into both the
        // local and the central record, so only the content check fails.
        const quint32 crc = crc32(entry.content) ^ (entry.corruptCrc ? 0x1u : 0x0u);
        const auto size = static_cast<quint32>(entry.content.size());
        const auto nameSize = static_cast<quint32>(entry.name.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out.append(entry.name);
        out.append(entry.content);

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, nameSize);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.append(entry.name);
    }
    // The central directory starts right after the last entry's data; the end record points at it
    // and gives its size in bytes.
    const auto centralOffset = static_cast<quint32>(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint32>(entries.size()));
    put16(out, static_cast<quint32>(entries.size()));
    put32(out, static_cast<quint32>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

QByteArray emptyZip()
{
    return storedZip({});
}

// Returns a header with valid false when the archive is shorter than the fixed 30-byte header,
// lacks the local header signature at offset 0, or is too short for the declared name.
LocalHeader firstLocalHeader(const QByteArray &archive)
{
    LocalHeader header;
    if (archive.size() < 30 || get32(archive, 0) != 0x04034b50) {
        return header;
    }
    header.flags = static_cast<quint16>(get16(archive, 6));
    header.method = static_cast<quint16>(get16(archive, 8));
    header.dosTime = static_cast<quint16>(get16(archive, 10));
    header.dosDate = static_cast<quint16>(get16(archive, 12));
    const quint32 nameSize = get16(archive, 26);
    if (archive.size() < 30 + qsizetype(nameSize)) {
        return header;
    }
    header.name = archive.mid(30, nameSize);
    header.valid = true;
    return header;
}

int centralEntryCount(const QByteArray &archive)
{
    // Looks for the end record only in the last 22 bytes, so an archive ending in a comment gives
    // -1; the count is read 10 bytes into that record.
    if (archive.size() < 22 || get32(archive, archive.size() - 22) != 0x06054b50) {
        return -1;
    }
    return static_cast<int>(get16(archive, archive.size() - 22 + 10));
}

} // namespace qv::services::testing
