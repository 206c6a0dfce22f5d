#pragma once

#include "sqlitestatement_p.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;

namespace qv::backend {

/// One connection to a database file. Failures throw DatabaseError with a code that says
/// what went wrong ("unavailable" for a busy or unopenable file, "data-loss" for a damaged
/// one, "internal" otherwise).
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
    void setBusyTimeout(int milliseconds);
    sqlite3 *handle() const { return m_db; }

    /// The DatabaseError for an SQLite result code.
    [[noreturn]] static void fail(sqlite3 *db, int resultCode, const QString &what);

private:
    QHash<QByteArray, std::shared_ptr<SqliteStatement>> m_statements;
    sqlite3 *m_db = nullptr;
};

} // namespace qv::backend
