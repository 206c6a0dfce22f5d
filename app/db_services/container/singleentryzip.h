#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>

class QFile;

namespace qv::services {

class DecryptedArchive;

/// The ZIP archive inside a document container: one deflated entry with a UTF-8 name. Packing
/// and unpacking stream, so that memory use does not grow with the document.
class SingleEntryZip
{
public:
    using ChunkSink = std::function<void(QByteArrayView chunk)>;

    /// Gives sink, front to back, a ZIP archive with one entry named entryName (UTF-8, general-
    /// purpose flag bit 11 always set), compression method 8 at level 6, modification time
    /// modifiedAt in local time, holding the bytes of source (an open file) read to its end.
    /// The archive is never sought back into: the entry's checksum and sizes follow its data
    /// in a data descriptor and are repeated in the central directory. Throws
    /// DocumentContainerError (FileAccess) when the source cannot be read; what sink throws
    /// is passed on.
    static void pack(QFile &source, const QString &entryName, const QDateTime &modifiedAt,
                     const ChunkSink &sink);

    /// Feeds the uncompressed content of the archive's first entry to sink, in pieces; the
    /// entry's name plays no part. Throws DocumentContainerError: NotZip, EmptyArchive,
    /// OversizeEntry (when the entry exceeds maxSize bytes), DamagedEntry (bad data, checksum
    /// mismatch, encrypted or unsupported entry) or FileAccess.
    static void unpackFirstEntry(const DecryptedArchive &archive, qint64 maxSize,
                                 const ChunkSink &sink);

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
