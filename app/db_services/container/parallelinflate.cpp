#include "parallelinflate.h"

#include "documentcontainererror.h"
#include "orderedtasks.h"
#include "recyclingpool.h"

#include <optional>
#include <zlib.h>

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

constexpr int rawWindowBits = -15;
// Blocks this large or larger are not taken from an index: they would need as much memory
// per thread.
constexpr qint64 largestBlock = qint64(8) << 20;

struct InflatedBlock
{
    QByteArray output;
    quint32 crc = 0;
    QString fault;
    /// What the reader threw.
    std::optional<DocumentContainerError> failure;
};

/// Inflates one block into output, which must give exactly expected bytes and use all of its
/// input; only the last block ends the stream.
InflatedBlock inflateBlock(QByteArrayView input, qint64 expected, bool last, QByteArray output)
{
    InflatedBlock block;
    block.output = std::move(output);
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK) {
        block.fault = QStringLiteral("the decompressor cannot be set up");
        return block;
    }
    // One byte more than expected shows a block that gives too much.
    block.output.resize(expected + 1);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(block.output.data());
    stream.avail_out = static_cast<uInt>(block.output.size());
    int result = Z_OK;
    while (result == Z_OK && stream.avail_in > 0 && stream.avail_out > 0)
        result = inflate(&stream, Z_SYNC_FLUSH);
    const qint64 produced = qint64(stream.total_out);
    inflateEnd(&stream);
    const bool ended = result == Z_STREAM_END;
    if ((result != Z_OK && !ended) || ended != last || stream.avail_in != 0 ||
        produced != expected) {
        block.fault = stream.msg ? QString::fromLatin1(stream.msg)
                                 : QStringLiteral("a block does not decompress to its length");
        return block;
    }
    block.output.truncate(produced);
    block.crc = static_cast<quint32>(
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(block.output.constData()),
                static_cast<z_size_t>(produced)));
    return block;
}

} // namespace

bool ParallelInflate::accepts(const Entry &entry)
{
    const DeflateBlockIndex &index = entry.index;
    if (index.blockSize <= 0 || index.blockSize > largestBlock || index.compressedSizes.isEmpty())
        return false;
    const qint64 blocks = index.compressedSizes.size();
    // Every block but the last is full, and the last holds at least one byte unless it is the
    // only one.
    const qint64 before = (blocks - 1) * index.blockSize;
    if (entry.uncompressedSize < before || entry.uncompressedSize > before + index.blockSize ||
        (blocks > 1 && entry.uncompressedSize == before)) {
        return false;
    }
    qint64 total = 0;
    for (const qint64 size : index.compressedSizes) {
        if (size <= 0 || size > 2 * largestBlock)
            return false;
        total += size;
    }
    return total == entry.compressedSize;
}

void ParallelInflate::inflate(const Entry &entry, const Reader &reader, const Sink &sink)
{
    const DeflateBlockIndex &index = entry.index;
    const qsizetype blocks = index.compressedSizes.size();
    quint32 crc = static_cast<quint32>(crc32_z(0, nullptr, 0));
    // Declared before the tasks, which use it until they are destroyed.
    RecyclingPool<QByteArray> buffers;
    OrderedTasks<InflatedBlock> tasks;
    const auto takeFirst = [&] {
        InflatedBlock block = tasks.takeFirst();
        if (block.failure)
            throw *block.failure;
        if (!block.fault.isEmpty()) {
            throw DocumentContainerError(
                Reason::DamagedEntry,
                QStringLiteral("The document entry is damaged: %1").arg(block.fault));
        }
        crc = static_cast<quint32>(crc32_combine64(crc, block.crc, block.output.size()));
        sink(block.output);
        buffers.give(std::move(block.output));
    };

    qint64 offset = 0;
    for (qsizetype i = 0; i < blocks; ++i) {
        const qint64 length = index.compressedSizes.at(i);
        const bool last = i + 1 == blocks;
        const qint64 expected =
            last ? entry.uncompressedSize - index.blockSize * (blocks - 1) : index.blockSize;
        while (tasks.isFull())
            takeFirst();
        // Reading decrypts, so it runs in the tasks as well; they pass on what it throws.
        tasks.start([&reader, &buffers, offset, length, expected, last] {
            InflatedBlock block;
            QByteArray inputBuffer = buffers.take();
            try {
                const QByteArrayView input = reader(offset, length, inputBuffer);
                if (input.size() != length) {
                    block.fault = QStringLiteral("the entry is cut short");
                } else {
                    block = inflateBlock(input, expected, last, buffers.take());
                }
            } catch (const DocumentContainerError &error) {
                block.failure = error;
            }
            buffers.give(std::move(inputBuffer));
            return block;
        });
        offset += length;
    }
    while (!tasks.isEmpty())
        takeFirst();
    if (crc != entry.crc) {
        throw DocumentContainerError(Reason::DamagedEntry,
                                     QStringLiteral("The document entry's checksum is wrong."));
    }
}

} // namespace qv::services
