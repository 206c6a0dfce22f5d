#include "paralleldeflate.h"

#include "documentcontainererror.h"
#include "orderedtasks.h"

#include <limits>
#include <zlib.h>

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

constexpr int compressionLevel = 6;
constexpr int rawWindowBits = -15;
constexpr int memoryLevel = 8;

struct DeflatedBlock
{
    QByteArray compressed;
    quint32 crc = 0;
    qint64 inputSize = 0;
    bool ok = false;
};

DeflatedBlock deflateBlock(const QByteArray &input, bool last)
{
    DeflatedBlock block;
    block.inputSize = input.size();
    block.crc = static_cast<quint32>(crc32_z(crc32_z(0, nullptr, 0),
                                             reinterpret_cast<const Bytef *>(input.constData()),
                                             static_cast<z_size_t>(input.size())));
    z_stream stream{};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, rawWindowBits, memoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return block;
    }
    // The bound covers a sync flush's empty stored block as well.
    block.compressed.resize(qsizetype(deflateBound(&stream, uLong(input.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(block.compressed.data());
    stream.avail_out = static_cast<uInt>(block.compressed.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    block.ok = (last ? result == Z_STREAM_END : result == Z_OK) && stream.avail_in == 0;
    block.compressed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return block;
}

/// Up to blockSize bytes from source; fewer only at its end.
QByteArray readBlock(QIODevice &source)
{
    QByteArray block(ParallelDeflate::blockSize, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < block.size()) {
        const qint64 read = source.read(block.data() + filled, block.size() - filled);
        if (read < 0) {
            throw DocumentContainerError(
                Reason::FileAccess,
                QStringLiteral("Cannot read the document: %1").arg(source.errorString()));
        }
        if (read == 0)
            break;
        filled += read;
    }
    block.truncate(filled);
    return block;
}

} // namespace

ParallelDeflate::Result ParallelDeflate::compress(QIODevice &source, const Sink &sink)
{
    Result result;
    result.index.blockSize = blockSize;
    result.crc = static_cast<quint32>(crc32_z(0, nullptr, 0));
    OrderedTasks<DeflatedBlock> tasks;
    const auto takeFirst = [&] {
        const DeflatedBlock block = tasks.takeFirst();
        if (!block.ok) {
            throw DocumentContainerError(Reason::FileAccess,
                                         QStringLiteral("The document cannot be compressed."));
        }
        result.crc = static_cast<quint32>(crc32_combine64(result.crc, block.crc, block.inputSize));
        result.uncompressedSize += block.inputSize;
        result.compressedSize += block.compressed.size();
        result.index.compressedSizes.append(block.compressed.size());
        sink(block.compressed);
    };

    // A block is known to be the last one only once the next read comes back empty.
    QByteArray current = readBlock(source);
    for (;;) {
        QByteArray next = current.size() < blockSize ? QByteArray() : readBlock(source);
        const bool last = next.isEmpty();
        while (tasks.isFull())
            takeFirst();
        tasks.start([input = std::move(current), last] { return deflateBlock(input, last); });
        if (last)
            break;
        current = std::move(next);
    }
    while (!tasks.isEmpty())
        takeFirst();
    return result;
}

} // namespace qv::services
