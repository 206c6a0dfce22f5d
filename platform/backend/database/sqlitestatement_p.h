#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::backend {

/// One prepared statement. Values are bound by position, never spliced into the text.
/// Failures throw DatabaseError.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, const QString &text);
    SqliteStatement &bind(int index, const QByteArray &blob);
    SqliteStatement &bind(int index, qint64 number);

    /// Runs to the next row; false when there is none.
    bool step();
    /// Runs a statement that returns no rows.
    void run();

    QString textColumn(int index) const;
    QByteArray blobColumn(int index) const;
    qint64 intColumn(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace qv::backend
