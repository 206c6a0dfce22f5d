#pragma once

#include "postgresparams.h"
#include "postgresresult.h"

#include <QByteArray>
#include <QSet>
#include <QString>

struct pg_conn;

namespace qv::backend {

/// One libpq connection to the database, with prepared statements only: every statement is
/// fixed text prepared once under its name, and values travel as parameters.
///
/// A connection that broke (a server restart, a dropped socket) is made again by the next
/// statement outside a transaction, which then runs once more on the new connection: a
/// statement outside a transaction is its own transaction, so it either ran whole or not at
/// all, and the statements of the stores are safe to repeat. Inside a transaction a broken
/// connection fails the statement; the server has then rolled the transaction back.
///
/// Failures throw DatabaseError: "unavailable" when the server cannot be reached or the
/// connection broke, "aborted" for a transaction that lost a conflict and may be retried,
/// "failed-precondition" for a database without the expected tables, "internal" for anything
/// else. Messages never hold the connection string, which may carry a password. Use from one
/// thread at a time.
class PostgresConnection
{
public:
    /// Connects; throws "unavailable" when the server refuses or cannot be reached.
    explicit PostgresConnection(QString connectionString);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    /// Runs the statement named name (prepared from sql on first use on this connection).
    PostgresResult run(const char *name, const char *sql, const PostgresParams &params = {});
    /// Runs fixed text without parameters (schema set-up); returns the command's status tag.
    QByteArray exec(const char *sql);

    /// Transaction control for PostgresTransaction.
    void begin(const char *sql);
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    /// The server process of this connection, to tell its own notifications apart.
    int backendPid() const;
    pg_conn *handle() const { return m_connection; }

private:
    void connect();
    bool isBroken() const;
    void ensureConnected();
    pg_result *execute(const char *name, const char *sql, const PostgresParams *params);
    [[noreturn]] void fail(pg_result *result, const char *what);

    QString m_connectionString;
    pg_conn *m_connection = nullptr;
    QSet<QByteArray> m_prepared;
    bool m_inTransaction = false;
};

} // namespace qv::backend
