#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>

namespace qv::services {

/// The ZIP archive inside a document container: one deflated entry with a UTF-8 name. Packing
/// and unpacking stream through files so that memory use does not grow with the document.
class SingleEntryZip
{
public:
    using ChunkSink = std::function<void(QByteArrayView chunk)>;

    /// Writes a ZIP archive to zipPath (replacing it) with one entry named entryName (UTF-8,
    /// general-purpose flag bit 11), compression method 8 at level 6, modification time
    /// modifiedAt in local time, holding the bytes of sourcePath. Throws DocumentContainerError
    /// (FileAccess) when the source cannot be read or the archive cannot be written.
    static void pack(const QString &sourcePath, const QString &zipPath, const QString &entryName,
                     const QDateTime &modifiedAt);

    /// Feeds the uncompressed content of the archive's first entry to sink, in pieces; the
    /// entry's name plays no part. Throws DocumentContainerError: NotZip, EmptyArchive,
    /// OversizeEntry (when the entry exceeds maxSize bytes), DamagedEntry (bad data, checksum
    /// mismatch, encrypted or unsupported entry) or FileAccess.
    static void unpackFirstEntry(const QString &zipPath, qint64 maxSize, const ChunkSink &sink);
    static void unpackFirstEntry(const QByteArray &archive, qint64 maxSize, const ChunkSink &sink);

    /// The MS-DOS date and time fields of a local time (seconds rounded down to even); times
    /// before 1980, which the format cannot hold, give 1 January 1980.
    struct DosDateTime
    {
        quint16 date = 0;
        quint16 time = 0;
    };
    static DosDateTime dosDateTime(const QDateTime &localTime);
};

} // namespace qv::services
