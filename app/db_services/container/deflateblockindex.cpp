/*
 * Writes and parses a ZIP extra field that records a fixed block size and the compressed size of
 * each block, all little-endian. The field is a 4-byte header (id, data length) followed by a
 * version byte, the block size, the block count and one 32-bit size per block. extraField() builds
 * the field, and fromExtraFields() walks a run of extra fields to find the one with this id.
 */
#include "deflateblockindex.h"

#include <QtEndian>

namespace qv::services {

namespace {

constexpr quint8 formatVersion = 1;
constexpr qsizetype headerSize = 4;
// Version, block size and block count before the sizes.
constexpr qsizetype fixedDataSize = 1 + 4 + 4;

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray DeflateBlockIndex::extraField() const
{
    // No field is written for an empty index or one with more than maxBlocks sizes; the caller
    // gets an empty array.
    if (compressedSizes.isEmpty() || compressedSizes.size() > maxBlocks)
        return {};
    const qsizetype dataSize = fixedDataSize + 4 * compressedSizes.size();
    QByteArray field;
    field.reserve(headerSize + dataSize);
    char header[4];
    qToLittleEndian(extraFieldId, header);
    qToLittleEndian(static_cast<quint16>(dataSize), header + 2);
    field.append(header, 4);
    field.append(static_cast<char>(formatVersion));
    put32(field, static_cast<quint32>(blockSize));
    put32(field, static_cast<quint32>(compressedSizes.size()));
    for (const qint64 size : compressedSizes)
        put32(field, static_cast<quint32>(size));
    return field;
}

std::optional<DeflateBlockIndex> DeflateBlockIndex::fromExtraFields(QByteArrayView fields)
{
    qsizetype at = 0;
    while (at + headerSize <= fields.size()) {
        const quint16 id = qFromLittleEndian<quint16>(fields.data() + at);
        const quint16 length = qFromLittleEndian<quint16>(fields.data() + at + 2);
        const QByteArrayView data =
            fields.sliced(at + headerSize)
                .first(std::min<qsizetype>(length, fields.size() - at - headerSize));
        at += headerSize + length;
        // Fields with other ids are skipped by their declared length.
        if (id != extraFieldId)
            continue;
        if (data.size() != length || length < fixedDataSize ||
            static_cast<quint8>(data[0]) != formatVersion) {
            return std::nullopt;
        }
        const quint32 count = qFromLittleEndian<quint32>(data.data() + 5);
        // The declared length must match the count exactly. For example, 3 blocks need 9 + 12 = 21
        // bytes.
        if (count == 0 || length != fixedDataSize + 4 * qsizetype(count))
            return std::nullopt;
        DeflateBlockIndex index;
        index.blockSize = qFromLittleEndian<quint32>(data.data() + 1);
        index.compressedSizes.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            index.compressedSizes.append(
                qFromLittleEndian<quint32>(data.data() + fixedDataSize + 4 * i));
        return index;
    }
    // Reached when no field has the id, or when only a partial header remains.
    return std::nullopt;
}

} // namespace qv::services
