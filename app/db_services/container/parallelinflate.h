#pragma once

#include "deflateblockindex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace qv::services {

/// The reverse of ParallelDeflate: inflates the blocks of an indexed deflate stream on every
/// core and gives their output in order, checking each block's length, the total length and
/// the CRC-32 of the whole.
class ParallelInflate
{
public:
    /// Bytes [offset, offset + length) of the compressed stream, kept in buffer, whose memory
    /// it may reuse; called from several threads at once. It may throw DocumentContainerError.
    using Reader = std::function<QByteArrayView(qint64 offset, qint64 length, QByteArray &buffer)>;
    using Sink = std::function<void(QByteArrayView uncompressed)>;

    struct Entry
    {
        DeflateBlockIndex index;
        qint64 uncompressedSize = 0;
        qint64 compressedSize = 0;
        quint32 crc = 0;
    };

    /// Whether the index describes a stream of the entry's sizes with blocks this reader
    /// takes; when not, the stream has to be inflated from its start.
    static bool accepts(const Entry &entry);

    /// Inflates the entry's stream through sink. Throws DocumentContainerError (DamagedEntry)
    /// on bad data or a checksum mismatch; what reader or sink throws is passed on.
    static void inflate(const Entry &entry, const Reader &reader, const Sink &sink);
};

} // namespace qv::services
