#include "databaseerror.h"
#include "sqliteconnection_p.h"

#include <sqlite3.h>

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

void SqliteConnection::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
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
