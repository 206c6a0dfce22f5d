#pragma once

#include "readresult.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace qv::readers {

/// Read-only access to the entries of a ZIP archive held in memory (an OOXML package).
///
/// The archive is untrusted: every entry is unpacked with a size cap, and all entries read
/// through one archive together have a cap too, so a small file cannot unpack into gigabytes.
class ZipArchive
{
public:
    struct Limits
    {
        qint64 maxEntryBytes = 100 * 1024 * 1024;
        qint64 maxTotalBytes = 256 * 1024 * 1024;
    };

    ~ZipArchive();
    ZipArchive(ZipArchive &&) noexcept;
    ZipArchive &operator=(ZipArchive &&) noexcept;

    /// Opens the archive; an error when the bytes are not a readable ZIP archive.
    static ReadResult<ZipArchive> open(const QByteArray &bytes, Limits limits);
    static ReadResult<ZipArchive> open(const QByteArray &bytes) { return open(bytes, Limits()); }

    /// Whether an entry of that name exists (names compare without regard to case).
    bool contains(const QString &name) const;

    /// The unpacked entry; an error when it is missing, damaged, encrypted or over a cap.
    ReadResult<QByteArray> read(const QString &name);

private:
    struct State;
    explicit ZipArchive(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace qv::readers
