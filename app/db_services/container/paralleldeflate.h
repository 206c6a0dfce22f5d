#pragma once

#include "deflateblockindex.h"

#include <QByteArrayView>
#include <QIODevice>
#include <functional>

namespace qv::services {

/// Deflate at level 6 on every core: the input is cut into blocks of blockSize bytes, each is
/// compressed on its own as raw deflate ending in a sync flush (the last one in the final
/// block), and the pieces are joined into one standard stream in input order. Blocks do not
/// refer back into the previous one, so a reader with the index can inflate them in parallel
/// too; the price is a compressed size a fraction of a percent larger.
class ParallelDeflate
{
public:
    static constexpr qint64 blockSize = qint64(1) << 20;

    struct Result
    {
        quint32 crc = 0;
        qint64 uncompressedSize = 0;
        qint64 compressedSize = 0;
        DeflateBlockIndex index;
    };
    using Sink = std::function<void(QByteArrayView compressed)>;

    /// Reads source to its end and gives sink the compressed stream in pieces, in order.
    /// Throws DocumentContainerError (FileAccess) when source cannot be read; whatever sink
    /// throws ends the compression and is passed on.
    static Result compress(QIODevice &source, const Sink &sink);
};

} // namespace qv::services
