#include "databaseerror.h"
#include "sqliteconnection_p.h"
#include "writerturns.h"

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace qv::backend {

SqliteConnection::SqliteConnection(const QString &fileName, bool create)
{
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(
            QStringLiteral("unavailable"),
            QStringLiteral("The database file %1 cannot be opened: %2.").arg(fileName, reason));
    }
    sqlite3_extended_result_codes(m_db, 1);
    // SQLite falls back to reading only when the file cannot be written.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(
            QStringLiteral("unavailable"),
            QStringLiteral("The database file %1 cannot be written.").arg(fileName));
    }
}

SqliteConnection::~SqliteConnection()
{
    // Open statements would keep the handle from closing.
    m_statements.clear();
    sqlite3_close(m_db);
}

CachedStatement SqliteConnection::statement(const QByteArray &sql)
{
    // Queries with many conditions make many texts; a full cache starts over rather than grow.
    constexpr qsizetype maxStatements = 64;
    std::shared_ptr<SqliteStatement> &slot = m_statements[sql];
    if (!slot) {
        if (m_statements.size() > maxStatements) {
            m_statements.clear();
            return statement(sql);
        }
        slot = std::make_shared<SqliteStatement>(m_db, sql.constData());
    }
    return CachedStatement(slot);
}

void SqliteConnection::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(m_db, rc, QStringLiteral("exec"));
}

void SqliteConnection::setBusyWait(int milliseconds)
{
    m_busyWaitMs = milliseconds;
    sqlite3_busy_handler(m_db, &SqliteConnection::onBusy, this);
}

void SqliteConnection::shareWriterTurns(const QString &turnsFile)
{
    m_turns = std::make_unique<WriterTurns>(turnsFile);
}

int SqliteConnection::onBusy(void *connection, int attempt)
{
    auto *self = static_cast<SqliteConnection *>(connection);
    if (attempt == 0) {
        self->m_waiting.start();
        if (self->m_wantsWriteLock && self->m_turns)
            self->m_turns->startWaiting();
    }
    if (self->m_waiting.elapsed() >= self->m_busyWaitMs)
        return 0;
    // Short pauses at first, since most transactions take well under a millisecond; random
    // lengths keep waiting writers from retrying in step.
    const qint64 longest = std::min<qint64>(2000, qint64(50) << std::min(attempt, 6));
    const qint64 pause = longest / 2 + QRandomGenerator::global()->bounded(longest / 2 + 1);
    std::this_thread::sleep_for(std::chrono::microseconds(pause));
    return 1;
}

void SqliteConnection::beginWrite()
{
    if (m_yield && m_turns) {
        // Long enough for a waiting writer's next retry, and no longer than until it has gone.
        QElapsedTimer yielding;
        yielding.start();
        while (m_turns->othersWaiting() && yielding.nsecsElapsed() < 4'000'000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    m_yield = false;
    m_wantsWriteLock = true;
    const auto stopWaiting = [this] {
        m_wantsWriteLock = false;
        if (m_turns)
            m_turns->stopWaiting();
    };
    try {
        statement("BEGIN IMMEDIATE")->run();
    } catch (...) {
        stopWaiting();
        throw;
    }
    stopWaiting();
}

void SqliteConnection::endWrite()
{
    m_yield = m_turns && m_turns->othersWaiting();
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteConnection::fail(sqlite3 *db, int resultCode, const QString &what)
{
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DatabaseError(QStringLiteral("unavailable"),
                            QStringLiteral("The database is busy (%1): %2.").arg(what, reason));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw DatabaseError(
            QStringLiteral("data-loss"),
            QStringLiteral("The database file is damaged (%1): %2.").arg(what, reason));
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
        throw DatabaseError(
            QStringLiteral("unavailable"),
            QStringLiteral("The database file cannot be used (%1): %2.").arg(what, reason));
    default:
        throw DatabaseError::internal(
            QStringLiteral("The database failed (%1): %2.").arg(what, reason));
    }
}

} // namespace qv::backend
