/*
 * Implements WriterTurns with flock on a side file. A waiting writer holds a shared lock, and
 * othersWaiting probes with a non-blocking exclusive lock, which fails while anyone holds the
 * shared one.
 */
#include "writerturns.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::backend {

WriterTurns::WriterTurns(const QString &fileName)
{
    m_handle = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

WriterTurns::~WriterTurns()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

void WriterTurns::startWaiting()
{
    if (m_handle < 0 || m_waiting)
        return;
    // m_waiting becomes true only when the lock was taken, so stopWaiting unlocks only what was
    // locked.
    m_waiting = ::flock(m_handle, LOCK_SH | LOCK_NB) == 0;
}

void WriterTurns::stopWaiting()
{
    if (!m_waiting)
        return;
    ::flock(m_handle, LOCK_UN);
    m_waiting = false;
}

bool WriterTurns::othersWaiting() const
{
    if (m_handle < 0 || m_waiting)
        return false;
    // A waiting writer holds a shared lock, so only an idle file takes an exclusive one.
    if (::flock(m_handle, LOCK_EX | LOCK_NB) == 0) {
        ::flock(m_handle, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace qv::backend
