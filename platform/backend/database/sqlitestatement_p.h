#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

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
    /// Makes the statement ready to run again with new values; ends its read.
    void reset();

    QString textColumn(int index) const;
    QByteArray blobColumn(int index) const;
    /// The bytes of a text or blob column in place, valid until the next step or reset.
    QByteArrayView viewColumn(int index) const;
    qint64 intColumn(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

/// A statement lent from a connection's cache; reset when it goes out of scope, so that no
/// read stays open between calls.
class CachedStatement
{
public:
    explicit CachedStatement(std::shared_ptr<SqliteStatement> statement)
        : m_statement(std::move(statement))
    {}
    ~CachedStatement() { m_statement->reset(); }
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;

    SqliteStatement &operator*() const { return *m_statement; }
    SqliteStatement *operator->() const { return m_statement.get(); }

private:
    std::shared_ptr<SqliteStatement> m_statement;
};

} // namespace qv::backend
