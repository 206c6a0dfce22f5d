#include "earlywriteback.h"

#include <QFileDevice>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace qv::services {

namespace {

// Large enough that the calls cost nothing next to the bytes, small enough that the disk starts
// early in a document of a few megabytes.
constexpr qint64 stretch = qint64(8) << 20;

} // namespace

EarlyWriteback::EarlyWriteback(QFileDevice &file)
    : m_file(file)
{}

void EarlyWriteback::written(qint64 bytes)
{
    m_written += bytes;
    if (m_written - m_started < stretch)
        return;
#ifdef Q_OS_LINUX
    // What the device still buffers must reach the system before its writes can start.
    if (m_file.flush())
        ::sync_file_range(m_file.handle(), m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
#endif
    m_started = m_written;
}

} // namespace qv::services
