/*
 * Wraps one SQLite prepared statement. Values are bound by 1-based position, step() walks the
 * result rows and the column readers decode the current row. reset() readies the statement for
 * another run. Any SQLite code other than the expected ones goes to SqliteConnection::fail with a
 * short label naming the stage.
 */
#include "sqliteconnection_p.h"
#include "sqlitestatement_p.h"

#include <sqlite3.h>

namespace qv::backend {

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // A length of -1 makes SQLite read the SQL up to its terminating NUL.
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    if (rc != SQLITE_OK)
        SqliteConnection::fail(db, rc, QStringLiteral("prepare"));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement &SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is
    // destroyed when bind returns.
    const int rc =
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        SqliteConnection::fail(m_db, rc, QStringLiteral("bind"));
    // Returning the statement lets binds be chained, as in bind(1, a).bind(2, b).
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QByteArray &blob)
{
    const int rc =
        sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        SqliteConnection::fail(m_db, rc, QStringLiteral("bind"));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, qint64 number)
{
    const int rc = sqlite3_bind_int64(m_statement, index, number);
    if (rc != SQLITE_OK)
        SqliteConnection::fail(m_db, rc, QStringLiteral("bind"));
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, such as a busy or constraint error, goes to fail, which throws.
    SqliteConnection::fail(m_db, rc, QStringLiteral("step"));
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The result repeats the last step's failure, which that step has already reported.
    sqlite3_reset(m_statement);
    // Clearing the bindings sets every parameter back to NULL, so a value bound for the previous
    // run cannot slip into the next one.
    sqlite3_clear_bindings(m_statement);
}

QString SqliteStatement::textColumn(int index) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    // For a NULL column SQLite gives a null pointer and zero bytes, which yields an empty string;
    // passing the byte count keeps embedded NULs.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index));
}

QByteArray SqliteStatement::blobColumn(int index) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, index));
    return QByteArray(data, sqlite3_column_bytes(m_statement, index));
}

QByteArrayView SqliteStatement::viewColumn(int index) const
{
    // The size is asked after the bytes, as SQLite wants it.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, index));
    return QByteArrayView(data, sqlite3_column_bytes(m_statement, index));
}

qint64 SqliteStatement::intColumn(int index) const
{
    return sqlite3_column_int64(m_statement, index);
}

} // namespace qv::backend
