#pragma once

#include "sqlitestatement_p.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;

namespace qv::backend {

/// One connection to a database file. Failures throw DatabaseError with a code that says
/// what went wrong ("unavailable" for a busy or unopenable file, "data-loss" for a damaged
/// one, "internal" otherwise).
class WriterTurns;

class SqliteConnection
{
public:
    /// Opens an existing file for reading and writing, or creates it when create is true.
    SqliteConnection(const QString &fileName, bool create);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    void exec(const char *sql);
    /// The statement for sql, prepared on first use and kept for the next calls.
    CachedStatement statement(const QByteArray &sql);
    /// How long a call waits for a lock that another connection holds: it retries after
    /// short pauses of random length, growing to a few milliseconds, then fails "unavailable".
    void setBusyWait(int milliseconds);
    /// Shares fair turns at the write lock with the other connections that use turnsFile.
    void shareWriterTurns(const QString &turnsFile);
    qint64 lastInsertRowId() const;

    /// Takes the write lock (BEGIN IMMEDIATE), after letting a waiting writer of another
    /// connection go first when this one's last transaction kept it waiting.
    void beginWrite();
    /// Notes, after a commit, whether another writer waited for this one.
    void endWrite();
    sqlite3 *handle() const { return m_db; }

    /// The DatabaseError for an SQLite result code.
    [[noreturn]] static void fail(sqlite3 *db, int resultCode, const QString &what);

private:
    static int onBusy(void *connection, int attempt);

    QHash<QByteArray, std::shared_ptr<SqliteStatement>> m_statements;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<WriterTurns> m_turns;
    int m_busyWaitMs = 0;
    QElapsedTimer m_waiting;
    bool m_wantsWriteLock = false;
    bool m_yield = false;
};

} // namespace qv::backend
