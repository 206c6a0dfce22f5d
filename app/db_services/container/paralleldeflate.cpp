#include "paralleldeflate.h"

#include "documentcontainererror.h"
#include "orderedtasks.h"
#include "recyclingpool.h"

#include <limits>
#include <memory>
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

/// A raw deflate stream at level 6, set up once and reset for every block it compresses.
class Deflater
{
public:
    Deflater()
    {
        m_ok = deflateInit2(&m_stream, compressionLevel, Z_DEFLATED, rawWindowBits, memoryLevel,
                            Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    /// Compresses input into compressed, ending in a sync flush or, for the last block, in the
    /// end of the stream.
    bool compress(const QByteArray &input, bool last, QByteArray &compressed)
    {
        if (!m_ok || deflateReset(&m_stream) != Z_OK)
            return false;
        // The bound covers a sync flush's empty stored block as well.
        compressed.resize(qsizetype(deflateBound(&m_stream, uLong(input.size()))) + 16);
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
        m_stream.avail_out = static_cast<uInt>(compressed.size());
        const int result = deflate(&m_stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        compressed.truncate(qsizetype(m_stream.total_out));
        return (last ? result == Z_STREAM_END : result == Z_OK) && m_stream.avail_in == 0;
    }

private:
    // zlib keeps a pointer back to the stream: the object never moves once set up.
    z_stream m_stream{};
    bool m_ok = false;
};

/// What the blocks in flight share: buffers and compressors handed back by finished blocks.
struct DeflateResources
{
    RecyclingPool<QByteArray> buffers;
    RecyclingPool<std::unique_ptr<Deflater>> deflaters;
};

DeflatedBlock deflateBlock(const QByteArray &input, bool last, DeflateResources &resources)
{
    DeflatedBlock block;
    block.inputSize = input.size();
    block.crc = static_cast<quint32>(crc32_z(crc32_z(0, nullptr, 0),
                                             reinterpret_cast<const Bytef *>(input.constData()),
                                             static_cast<z_size_t>(input.size())));
    std::unique_ptr<Deflater> deflater = resources.deflaters.take();
    if (!deflater)
        deflater = std::make_unique<Deflater>();
    block.compressed = resources.buffers.take();
    block.ok = deflater->compress(input, last, block.compressed);
    resources.deflaters.give(std::move(deflater));
    return block;
}

/// Up to blockSize bytes from source into block; fewer only at its end.
void readBlock(QIODevice &source, QByteArray &block)
{
    block.resize(ParallelDeflate::blockSize);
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
}

} // namespace

ParallelDeflate::Result ParallelDeflate::compress(QIODevice &source, const Sink &sink)
{
    Result result;
    result.index.blockSize = blockSize;
    result.crc = static_cast<quint32>(crc32_z(0, nullptr, 0));
    // Declared before the tasks, which use them until they are destroyed.
    DeflateResources resources;
    OrderedTasks<DeflatedBlock> tasks;
    const auto takeFirst = [&] {
        DeflatedBlock block = tasks.takeFirst();
        if (!block.ok) {
            throw DocumentContainerError(Reason::FileAccess,
                                         QStringLiteral("The document cannot be compressed."));
        }
        result.crc = static_cast<quint32>(crc32_combine64(result.crc, block.crc, block.inputSize));
        result.uncompressedSize += block.inputSize;
        result.compressedSize += block.compressed.size();
        result.index.compressedSizes.append(block.compressed.size());
        sink(block.compressed);
        resources.buffers.give(std::move(block.compressed));
    };

    // A block is known to be the last one only once the next read comes back empty.
    QByteArray current = resources.buffers.take();
    readBlock(source, current);
    for (;;) {
        QByteArray next;
        if (current.size() == blockSize) {
            next = resources.buffers.take();
            readBlock(source, next);
        }
        const bool last = next.isEmpty();
        while (tasks.isFull())
            takeFirst();
        tasks.start([input = std::move(current), last, &resources]() mutable {
            DeflatedBlock block = deflateBlock(input, last, resources);
            resources.buffers.give(std::move(input));
            return block;
        });
        if (last)
            break;
        current = std::move(next);
    }
    while (!tasks.isEmpty())
        takeFirst();
    return result;
}

} // namespace qv::services
