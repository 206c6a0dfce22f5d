/*
 * Packs a file into a one-entry ZIP archive written strictly front to back, and reads back the
 * first entry of a decrypted archive. Writing emits a local header with zeroed checksum and sizes,
 * the ParallelDeflate output, a data descriptor, then a central record whose extra fields carry
 * the deflate block index, and the end records (with zip64 records for large files). Reading first
 * tries the fast path: ZipFirstEntry locates the entry, DeflateBlockIndex parses its index, and
 * ParallelInflate inflates the blocks. Otherwise it falls back to libzip, which reads the archive
 * through the ArchiveSource callback, whose captured archive errors are rethrown once libzip gives
 * up.
 */
#include "singleentryzip.h"

#include "decryptedarchive.h"
#include "deflateblockindex.h"
#include "documentcontainererror.h"
#include "paralleldeflate.h"
#include "parallelinflate.h"
#include "zipfirstentry.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <optional>
#include <zip.h>

Q_LOGGING_CATEGORY(lcSingleEntryZip, "quorvel.services.container.zip", QtInfoMsg)

namespace qv::services {

using Reason = DocumentContainerError::Reason;

namespace {

// One mebibyte: the buffer size for zip_fread and the smallest window ArchiveSource loads, so
// libzip's many small reads are mostly served from memory.
constexpr qsizetype readChunkSize = 1 << 20;

QString libzipMessage(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

struct ArchiveDiscarder
{
    // zip_discard closes the read-only archive without writing anything back.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// Only I/O and memory failures count as FileAccess; every other open error, such as a bad
// signature or inconsistent records, is reported as NotZip.
Reason reasonForOpenError(int code)
{
    switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return Reason::FileAccess;
    default:
        return Reason::NotZip;
    }
}

// Checks the entry count and the stated size before opening the entry, so an oversize entry is
// rejected before sink receives any byte.
void readFirstEntry(zip_t *archive, qint64 maxSize, const SingleEntryZip::ChunkSink &sink)
{
    if (zip_get_num_entries(archive, 0) <= 0) {
        throw DocumentContainerError(Reason::EmptyArchive,
                                     QStringLiteral("The document archive holds no entry."));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known, since both the maxSize check and the final length check depend on
    // it.
    if (zip_stat_index(archive, 0, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        throw DocumentContainerError(Reason::DamagedEntry,
                                     QStringLiteral("The document entry cannot be read: %1")
                                         .arg(libzipMessage(zip_get_error(archive))));
    }
    if (stat.size > static_cast<zip_uint64_t>(maxSize)) {
        throw DocumentContainerError(
            Reason::OversizeEntry,
            QStringLiteral("The document entry holds %1 bytes, more than the %2 accepted.")
                .arg(stat.size)
                .arg(maxSize));
    }
    EntryPtr entry(zip_fopen_index(archive, 0, 0));
    if (!entry) {
        throw DocumentContainerError(Reason::DamagedEntry,
                                     QStringLiteral("The document entry cannot be unpacked: %1")
                                         .arg(libzipMessage(zip_get_error(archive))));
    }
    QByteArray buffer(readChunkSize, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) {
            throw DocumentContainerError(Reason::DamagedEntry,
                                         QStringLiteral("The document entry is damaged: %1")
                                             .arg(libzipMessage(zip_file_get_error(entry.get()))));
        }
        if (read == 0) {
            break;
        }
        // Chunks already handed to sink stay delivered even if a later read fails or the total
        // turns out wrong.
        total += static_cast<zip_uint64_t>(read);
        sink(QByteArrayView(buffer.constData(), static_cast<qsizetype>(read)));
    }
    // Catches an entry whose data ends early or runs long compared with its directory size.
    if (total != stat.size) {
        throw DocumentContainerError(
            Reason::DamagedEntry, QStringLiteral("The document entry gave %1 bytes instead of %2.")
                                      .arg(total)
                                      .arg(stat.size));
    }
}

// ---- writing ----

constexpr quint16 flagDataDescriptor = 0x0008;
constexpr quint16 flagUtf8Name = 0x0800;
constexpr quint16 methodDeflate = 8;
// High byte 3 names Unix as the host system, so readers interpret the external attributes as a
// Unix mode; low byte 63 is the spec version 6.3.
constexpr quint16 madeByUnix63 = (3 << 8) | 63;
// Version 2.0 is what deflate needs; 4.5 is required once zip64 records appear.
constexpr quint16 neededDeflate = 20;
constexpr quint16 neededZip64 = 45;
// A 32-bit field holding this value tells readers the real value is in the zip64 extra field.
constexpr quint32 fieldMax = 0xFFFF'FFFF;
// Documents this large get zip64 records; the margin covers deflate's growth of data that
// does not compress.
constexpr qint64 zip64Threshold = fieldMax - (qint64(64) << 20);

// Appends fields in the little-endian order ZIP records use; the setters return the builder so a
// record is written as one chain.
class RecordBuilder
{
public:
    RecordBuilder &u16(quint16 value)
    {
        char bytes[2];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 2);
        return *this;
    }
    RecordBuilder &u32(quint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 4);
        return *this;
    }
    // The signed size is written as its unsigned bit pattern; the sizes passed here are never
    // negative.
    RecordBuilder &u64(qint64 value)
    {
        char bytes[8];
        qToLittleEndian(static_cast<quint64>(value), bytes);
        m_bytes.append(bytes, 8);
        return *this;
    }
    RecordBuilder &bytes(QByteArrayView value)
    {
        m_bytes.append(value);
        return *this;
    }
    const QByteArray &result() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// Unix mode bits of the source file, as external attributes.
quint32 externalAttributes(const QFile &source)
{
    const QFileDevice::Permissions permissions = source.permissions();
    quint32 mode = 0100000; // regular file
    const std::pair<QFileDevice::Permission, quint32> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200},
        {QFileDevice::ExeOwner, 0100},  {QFileDevice::ReadGroup, 040},
        {QFileDevice::WriteGroup, 020}, {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},
        {QFileDevice::ExeOther, 01},
    };
    for (const auto &[permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    // The Unix mode goes in the high 16 bits and the low DOS attribute bits stay zero; for
    // example, rw-r--r-- gives 0100644, which is 0x81A40000 once shifted.
    return mode << 16;
}

// ---- reading ----

/// A libzip source that reads the decrypted archive in place, a window at a time. Errors
/// thrown by the archive are kept and passed on once libzip has given up.
class ArchiveSource
{
public:
    explicit ArchiveSource(const DecryptedArchive &archive)
        : m_archive(archive)
    {
        zip_error_init(&m_error);
    }
    ~ArchiveSource() { zip_error_fini(&m_error); }
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    // Static trampoline handed to zip_source_function_create; state is the ArchiveSource passed
    // along with it.
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        return static_cast<ArchiveSource *>(state)->handle(data, length, command);
    }

    /// Throws the archive's own error, if it gave one.
    void rethrow() const
    {
        // Called after libzip reports failure, so the caller sees the archive's own error rather
        // than libzip's generic read error.
        if (m_failure)
            throw *m_failure;
    }

private:
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        // libzip may open the source more than once, so each open starts again at offset 0.
        case ZIP_SOURCE_OPEN:
            m_position = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char *>(data), length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        // Only the size is reported; libzip needs it to find the end of central directory record.
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            stat->size = static_cast<zip_uint64_t>(m_archive.size());
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        // The libzip helper resolves SEEK_SET, SEEK_CUR and SEEK_END against the current position
        // and the size, and rejects results outside [0, size].
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t position = zip_source_seek_compute_offset(
                static_cast<zip_uint64_t>(m_position), static_cast<zip_uint64_t>(m_archive.size()),
                data, length, &m_error);
            if (position < 0)
                return -1;
            m_position = position;
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return m_position;
        // Advertising SEEK and TELL makes the source seekable, which libzip needs to read the
        // central directory from the end.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Serves reads from a cached window and reloads it only when the request falls outside. For
    // example, a read of 22 bytes at offset 0 loads [0, 1 MiB), and a later read at offset 100 is
    // copied from the same window. Each call returns at most readChunkSize bytes and never more
    // than remain before the end, so 0 at the end signals end of file.
    zip_int64_t read(char *out, zip_uint64_t length)
    {
        const qint64 wanted = std::min<qint64>(
            qint64(std::min<zip_uint64_t>(length, readChunkSize)), m_archive.size() - m_position);
        if (wanted <= 0)
            return 0;
        if (m_position < m_windowStart || m_position + wanted > m_windowStart + m_window.size()) {
            try {
                m_window = m_archive.read(m_position, std::max<qint64>(wanted, readChunkSize));
            } catch (const DocumentContainerError &error) {
                m_failure = error;
                zip_error_set(&m_error, ZIP_ER_READ, 0);
                return -1;
            }
            m_windowStart = m_position;
        }
        std::memcpy(out, m_window.constData() + (m_position - m_windowStart), size_t(wanted));
        m_position += wanted;
        return wanted;
    }

    const DecryptedArchive &m_archive;
    zip_error_t m_error;
    qint64 m_position = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
    std::optional<DocumentContainerError> m_failure;
};

void unpackWithLibzip(const DecryptedArchive &archive, qint64 maxSize,
                      const SingleEntryZip::ChunkSink &sink)
{
    // Declared before the archive pointer, so it outlives the archive, whose discard still calls
    // back into it.
    ArchiveSource state(archive);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_function_create(&ArchiveSource::callback, &state, &error);
    if (!source) {
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        throw DocumentContainerError(Reason::FileAccess, message);
    }
    ArchivePtr zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        // The archive failed to open and so does not hold the source; the source is freed here.
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        const QString message = libzipMessage(&error);
        zip_error_fini(&error);
        // The open may have failed because a read failed, and that read's error is more specific
        // than libzip's message.
        state.rethrow();
        throw DocumentContainerError(
            reasonForOpenError(code),
            QStringLiteral("The decrypted document is no ZIP archive: %1").arg(message));
    }
    zip_error_fini(&error);
    try {
        readFirstEntry(zip.get(), maxSize, sink);
    } catch (const DocumentContainerError &) {
        state.rethrow();
        throw;
    }
}

/// Inflates an entry that this writer made, block by block in parallel; false when the entry
/// carries no usable block index, so that libzip reads it from its start.
bool unpackIndexed(const DecryptedArchive &archive, qint64 maxSize,
                   const SingleEntryZip::ChunkSink &sink)
{
    // Adapts the archive to ZipFirstEntry's reader, which only locates records and needs no
    // reusable buffer.
    const auto read = [&archive](qint64 offset, qint64 length) {
        return archive.read(offset, length);
    };
    const std::optional<ZipFirstEntry> entry = ZipFirstEntry::find(read, archive.size());
    // Bit 0 of the flags marks an encrypted entry; encrypted or non-deflate entries go through
    // libzip, which rejects what it cannot read.
    if (!entry || entry->method != methodDeflate || (entry->flags & 0x0001) != 0)
        return false;
    const std::optional<DeflateBlockIndex> index =
        DeflateBlockIndex::fromExtraFields(entry->centralExtraFields);
    if (!index)
        return false;
    const ParallelInflate::Entry blocks{*index, entry->uncompressedSize, entry->compressedSize,
                                        entry->crc};
    if (!ParallelInflate::accepts(blocks))
        return false;
    // The size comes from the directory, so an oversize entry is refused before anything is
    // inflated.
    if (blocks.uncompressedSize > maxSize) {
        throw DocumentContainerError(
            Reason::OversizeEntry,
            QStringLiteral("The document entry holds %1 bytes, more than the %2 accepted.")
                .arg(blocks.uncompressedSize)
                .arg(maxSize));
    }
    const qint64 dataOffset = entry->dataOffset;
    ParallelInflate::inflate(
        blocks,
        [&archive, dataOffset](qint64 offset, qint64 length, QByteArray &buffer) {
            // ParallelInflate counts offsets from the start of the compressed data, so they are
            // shifted by the data's place in the archive.
            return archive.read(dataOffset + offset, length, buffer);
        },
        sink);
    return true;
}

} // namespace

// Packs the date as (year − 1980) << 9 | month << 5 | day and the time as hour << 11 | minute << 5
// | seconds / 2. For example, 14:30:45 gives 28672 + 960 + 22 = 29654.
SingleEntryZip::DosDateTime SingleEntryZip::dosDateTime(const QDateTime &localTime)
{
    const QDateTime local = localTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (!local.isValid() || date.year() < 1980) {
        // (1 << 5) | 1 is month 1, day 1 of year 0, that is 1 January 1980 at midnight.
        return {static_cast<quint16>((1 << 5) | 1), 0};
    }
    // The year field has seven bits, so later years keep their month and day but use year 127,
    // which is 2107.
    const int year = std::min(date.year(), 2107) - 1980;
    return {static_cast<quint16>((year << 9) | (date.month() << 5) | date.day()),
            static_cast<quint16>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2))};
}

void SingleEntryZip::pack(QFile &source, const QString &entryName, const QDateTime &modifiedAt,
                          const ChunkSink &sink)
{
    const QByteArray name = entryName.toUtf8();
    const DosDateTime dos = dosDateTime(modifiedAt);
    // Decided from the size before compression, because the local header and its zip64 extra field
    // must be written before any data.
    const bool zip64 = source.size() > zip64Threshold;
    const quint16 needed = zip64 ? neededZip64 : neededDeflate;
    const quint16 flags = flagDataDescriptor | flagUtf8Name;

    RecordBuilder local;
    local.u32(0x04034b50).u16(needed).u16(flags).u16(methodDeflate).u16(dos.time).u16(dos.date);
    // Checksum and sizes come in the data descriptor.
    local.u32(0).u32(zip64 ? fieldMax : 0).u32(zip64 ? fieldMax : 0);
    local.u16(static_cast<quint16>(name.size())).u16(zip64 ? 20 : 0).bytes(name);
    if (zip64)
        local.u16(0x0001).u16(16).u64(0).u64(0);
    sink(local.result());

    // Streams the compressed data to sink and returns the checksum, both sizes and the block
    // index.
    const ParallelDeflate::Result data = ParallelDeflate::compress(source, sink);
    // The file grew after its size was read. The headers already written have no zip64 field, so
    // the archive cannot describe the larger data.
    if (!zip64 && (data.uncompressedSize > fieldMax || data.compressedSize > zip64Threshold)) {
        throw DocumentContainerError(
            Reason::FileAccess,
            QStringLiteral("The document grew past 4 GiB while it was being packed."));
    }

    RecordBuilder descriptor;
    descriptor.u32(0x08074b50).u32(data.crc);
    if (zip64)
        descriptor.u64(data.compressedSize).u64(data.uncompressedSize);
    else
        descriptor.u32(quint32(data.compressedSize)).u32(quint32(data.uncompressedSize));
    sink(descriptor.result());

    RecordBuilder extra;
    if (zip64)
        extra.u16(0x0001).u16(16).u64(data.uncompressedSize).u64(data.compressedSize);
    extra.bytes(data.index.extraField());
    // The archive starts at sink's first byte, so the central directory begins right after the
    // local header, the data and the descriptor; the local header offset is written as 0 below.
    const qint64 centralOffset =
        local.result().size() + data.compressedSize + descriptor.result().size();
    RecordBuilder central;
    central.u32(0x02014b50).u16(madeByUnix63).u16(needed).u16(flags).u16(methodDeflate);
    central.u16(dos.time).u16(dos.date).u32(data.crc);
    central.u32(zip64 ? fieldMax : quint32(data.compressedSize));
    central.u32(zip64 ? fieldMax : quint32(data.uncompressedSize));
    central.u16(static_cast<quint16>(name.size())).u16(static_cast<quint16>(extra.result().size()));
    // Comment length, disk, internal attributes, external attributes, local header offset.
    central.u16(0).u16(0).u16(0).u32(externalAttributes(source)).u32(0);
    central.bytes(name).bytes(extra.result());
    sink(central.result());

    const qint64 centralSize = central.result().size();
    RecordBuilder end;
    if (zip64) {
        const qint64 zip64End = centralOffset + centralSize;
        // 44 is the record's length after its signature and size fields (56 − 12); the disk
        // numbers are 0.
        end.u32(0x06064b50).u64(44).u16(madeByUnix63).u16(neededZip64).u32(0).u32(0);
        // One entry on this disk and one in total, then the central directory's size and offset.
        end.u64(1).u64(1).u64(centralSize).u64(centralOffset);
        // Locator: disk 0 holds the zip64 end record, which sits at zip64End, out of 1 disk in
        // total.
        end.u32(0x07064b50).u32(0).u64(zip64End).u32(1);
    }
    end.u32(0x06054b50).u16(0).u16(0).u16(1).u16(1).u32(quint32(centralSize));
    // With zip64 the saturated offset sends readers on to the zip64 records; the comment length is
    // 0.
    end.u32(zip64 ? fieldMax : quint32(centralOffset)).u16(0);
    sink(end.result());
    qCDebug(lcSingleEntryZip) << "packed" << source.fileName() << "into" << data.compressedSize
                              << "compressed bytes";
}

void SingleEntryZip::unpackFirstEntry(const DecryptedArchive &archive, qint64 maxSize,
                                      const ChunkSink &sink)
{
    // An empty archive can hold no records, so it is rejected before either reader tries.
    if (archive.size() == 0) {
        throw DocumentContainerError(Reason::NotZip,
                                     QStringLiteral("The decrypted document is empty."));
    }
    // Falls back only when the index path declines; errors the index path throws are passed on,
    // not retried through libzip.
    if (!unpackIndexed(archive, maxSize, sink))
        unpackWithLibzip(archive, maxSize, sink);
}

} // namespace qv::services
