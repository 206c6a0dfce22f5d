#pragma once

#include <QString>

namespace qv::backend {

/// Fair turns at a database file's write lock for the processes that share it.
///
/// SQLite lets a waiting writer retry only after a pause, so a process that writes in a loop
/// takes the lock again the moment it lets go and the others starve. Here a writer that has
/// to wait says so in a small file beside the database (a shared lock on it, which the system
/// drops when the process ends), and a writer that finishes its transaction while others wait
/// lets one of them go before it starts its next. Without the file (it cannot be created, or
/// the system has no such locks) the turns are merely not fair.
class WriterTurns
{
public:
    explicit WriterTurns(const QString &fileName);
    ~WriterTurns();
    WriterTurns(const WriterTurns &) = delete;
    WriterTurns &operator=(const WriterTurns &) = delete;

    /// Marks this writer as waiting for the lock, until stopWaiting().
    void startWaiting();
    void stopWaiting();
    /// Whether another writer waits now.
    bool othersWaiting() const;

private:
    int m_handle = -1;
    bool m_waiting = false;
};

} // namespace qv::backend
