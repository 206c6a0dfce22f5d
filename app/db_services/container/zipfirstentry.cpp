/*
 * Locates the first entry of a plain single-disk ZIP archive by reading only its records, not
 * through a general ZIP library. findDirectory scans the tail for the end record and follows the
 * zip64 locator when a field is saturated. find then reads the first central record, widens its
 * sizes and offset through applyZip64, and reads the local header to compute where the data
 * starts. Any record that is missing, short or inconsistent gives nothing, leaving the archive to
 * a general reader.
 */
#include "zipfirstentry.h"

#include <QtEndian>

namespace qv::services {

namespace {

constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 zip64EndSignature = 0x06064b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 localSignature = 0x04034b50;
// Fixed lengths of the records without their variable name, extra and comment parts.
constexpr qint64 endSize = 22;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndSize = 56;
constexpr qint64 centralSize = 46;
constexpr qint64 localSize = 30;
constexpr qint64 longestComment = 0xFFFF;
constexpr quint16 zip64FieldId = 0x0001;

quint16 get16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 get32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
// Clears the top bit so every 64-bit value is non-negative as qint64 and cannot turn an offset or
// size negative.
qint64 get64(const QByteArray &bytes, qsizetype at)
{
    return static_cast<qint64>(qFromLittleEndian<quint64>(bytes.constData() + at) &
                               0x7FFF'FFFF'FFFF'FFFF);
}

struct Directory
{
    qint64 entries = 0;
    qint64 offset = 0;
    qint64 end = 0; // where the records after the central directory begin
};

std::optional<Directory> findDirectory(const ZipFirstEntry::Reader &reader, qint64 size)
{
    if (size < endSize)
        return std::nullopt;
    // The end record plus the longest possible comment is the furthest the record can lie from the
    // end of the archive.
    const qint64 tailStart = std::max<qint64>(0, size - endSize - longestComment);
    const QByteArray tail = reader(tailStart, size - tailStart);
    if (tail.size() != size - tailStart)
        return std::nullopt;
    // Scans backward and accepts a signature only when its comment length reaches exactly the
    // archive's end, so signature bytes inside a comment are skipped.
    for (qsizetype at = tail.size() - endSize; at >= 0; --at) {
        if (get32(tail, at) != endSignature || at + endSize + get16(tail, at + 20) != tail.size())
            continue;
        Directory directory{get16(tail, at + 10), get32(tail, at + 16), tailStart + at};
        if (get16(tail, at + 4) != 0 || get16(tail, at + 6) != 0)
            return std::nullopt; // several disks
        // Either field saturated means the real values are in the zip64 end record.
        if (directory.offset != 0xFFFF'FFFF && directory.entries != 0xFFFF)
            return directory;
        const qint64 locator = tailStart + at - zip64LocatorSize;
        const QByteArray locatorBytes = reader(locator, zip64LocatorSize);
        if (locator < 0 || locatorBytes.size() != zip64LocatorSize ||
            get32(locatorBytes, 0) != zip64LocatorSignature) {
            return std::nullopt;
        }
        const qint64 zip64End = get64(locatorBytes, 8);
        const QByteArray endBytes = reader(zip64End, zip64EndSize);
        if (endBytes.size() != zip64EndSize || get32(endBytes, 0) != zip64EndSignature)
            return std::nullopt;
        // In the zip64 end record the total entry count is at byte 32 and the directory offset at
        // byte 48; end is that record, which the directory must precede.
        return Directory{get64(endBytes, 32), get64(endBytes, 48), zip64End};
    }
    return std::nullopt;
}

/// Applies the zip64 extra field to the sizes and offset that the fixed fields mark as held
/// there; false when the field is missing or too short.
bool applyZip64(const QByteArray &extra, qint64 &uncompressed, qint64 &compressed, qint64 &offset)
{
    qsizetype at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = get16(extra, at);
        const quint16 length = get16(extra, at + 2);
        if (id != zip64FieldId) {
            at += 4 + length;
            continue;
        }
        const QByteArray data = extra.mid(at + 4, length);
        qsizetype next = 0;
        for (qint64 *value : {&uncompressed, &compressed, &offset}) {
            if (*value != 0xFFFF'FFFF)
                continue;
            if (next + 8 > data.size())
                return false;
            *value = get64(data, next);
            next += 8;
        }
        return true;
    }
    // With no zip64 field, success requires that no field claims one.
    return uncompressed != 0xFFFF'FFFF && compressed != 0xFFFF'FFFF && offset != 0xFFFF'FFFF;
}

} // namespace

std::optional<ZipFirstEntry> ZipFirstEntry::find(const Reader &reader, qint64 size)
{
    const std::optional<Directory> directory = findDirectory(reader, size);
    // A directory offset at or past its end record cannot hold a central record.
    if (!directory || directory->entries < 1 || directory->offset >= directory->end)
        return std::nullopt;
    const QByteArray central = reader(directory->offset, centralSize);
    if (central.size() != centralSize || get32(central, 0) != centralSignature)
        return std::nullopt;
    const qint64 nameLength = get16(central, 28);
    const qint64 extraLength = get16(central, 30);
    ZipFirstEntry entry;
    entry.flags = get16(central, 8);
    entry.method = get16(central, 10);
    entry.crc = get32(central, 16);
    entry.compressedSize = get32(central, 20);
    entry.uncompressedSize = get32(central, 24);
    qint64 localOffset = get32(central, 42);
    entry.centralExtraFields = reader(directory->offset + centralSize + nameLength, extraLength);
    if (entry.centralExtraFields.size() != extraLength ||
        !applyZip64(entry.centralExtraFields, entry.uncompressedSize, entry.compressedSize,
                    localOffset)) {
        return std::nullopt;
    }
    const QByteArray local = reader(localOffset, localSize);
    if (local.size() != localSize || get32(local, 0) != localSignature)
        return std::nullopt;
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so they are read here.
    entry.dataOffset = localOffset + localSize + get16(local, 26) + get16(local, 28);
    // The compressed data must end before the central directory begins.
    if (entry.compressedSize > directory->offset - entry.dataOffset)
        return std::nullopt;
    return entry;
}

} // namespace qv::services
