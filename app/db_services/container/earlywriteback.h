#pragma once

#include <QtGlobal>

class QFileDevice;

namespace qv::services {

/// Starts the disk writes of a file while the rest of it is still being made.
///
/// A file that is synced once complete otherwise waits at its end for all of its bytes to reach
/// the disk; started stretch by stretch, most of them are written while the next are being
/// decompressed or encrypted. Where the system offers no way to start writes early, it does
/// nothing, and the sync at the end writes all of them as before.
class EarlyWriteback
{
public:
    explicit EarlyWriteback(QFileDevice &file);

    /// Notes that bytes more were written to the file, starting the writes of a stretch when
    /// one is complete. Failures are left to the sync at the end, which reports them.
    void written(qint64 bytes);

private:
    QFileDevice &m_file;
    qint64 m_started = 0;
    qint64 m_written = 0;
};

} // namespace qv::services
