#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

namespace qv::services {

/// The first entry of a ZIP archive as its central directory and local header place it: what a
/// reader needs to inflate the entry's data in place.
struct ZipFirstEntry
{
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    /// Archive offset of the entry's first data byte.
    qint64 dataOffset = 0;
    /// The entry's extra fields in the central directory.
    QByteArray centralExtraFields;

    /// Archive bytes [offset, offset + length), cut to its end.
    using Reader = std::function<QByteArray(qint64 offset, qint64 length)>;

    /// The first entry of the archive of size bytes, or nothing when the records are not all
    /// where a plain single-disk archive keeps them (then a general reader must judge it).
    static std::optional<ZipFirstEntry> find(const Reader &reader, qint64 size);
};

} // namespace qv::services
