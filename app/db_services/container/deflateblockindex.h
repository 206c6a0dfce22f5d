#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

namespace qv::services {

/// Where the independently compressed blocks of a deflate stream begin, kept in a private ZIP
/// extra field of the central directory so that a reader can inflate the blocks in parallel.
/// Readers that do not know the field skip it, as the ZIP format asks.
struct DeflateBlockIndex
{
    /// The extra field's header id; no registered field uses it.
    static constexpr quint16 extraFieldId = 0x5176;
    /// Most blocks an extra field of at most 64 KiB can list.
    static constexpr qsizetype maxBlocks = 16'000;

    /// Uncompressed bytes in every block but the last, which may hold fewer.
    qint64 blockSize = 0;
    /// Compressed bytes of each block, in stream order; together the whole stream.
    QList<qint64> compressedSizes;

    /// The extra field (id, length, data); empty when the blocks are too many to list.
    QByteArray extraField() const;

    /// The index among a run of extra fields, if one is there and well formed.
    static std::optional<DeflateBlockIndex> fromExtraFields(QByteArrayView fields);

    friend bool operator==(const DeflateBlockIndex &, const DeflateBlockIndex &) = default;
};

} // namespace qv::services
