/*
 * Wraps one libpq connection. run() sends parameterized statements, prepared once per connection
 * under their name; exec() sends plain SQL; begin, commit and rollback track whether a transaction
 * is open. A broken connection is reopened, either before a call or by retrying a failed call
 * once, but never inside a transaction, whose work the server has already lost. Every failure
 * becomes a DatabaseError whose code comes from the SQLSTATE and from whether the connection is
 * gone.
 */
#include "postgresconnection.h"

#include <backend/database/databaseerror.h>
#include <libpq-fe.h>

namespace qv::backend {

namespace {

QString messageOf(pg_conn *connection)
{
    return connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : QString();
}

// SQLSTATE classes and codes that say what a caller can do about a failure.
QString codeFor(const QByteArray &state, bool connectionLost)
{
    // For example, a state of 08006, or any state after the connection was lost, maps to
    // unavailable. A state outside all lists, such as an empty one from a null result, maps to
    // internal.
    if (connectionLost || state.startsWith("08") || state == "57P01" || state == "57P02" ||
        state == "57P03")
        return QStringLiteral("unavailable");
    if (state == "40001" || state == "40P01")
        return QStringLiteral("aborted");
    if (state == "42P01" || state == "42883" || state == "42703")
        return QStringLiteral("failed-precondition");
    return QStringLiteral("internal");
}

bool succeeded(pg_result *result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

} // namespace

PostgresConnection::PostgresConnection(QString connectionString)
    : m_connectionString(std::move(connectionString))
{
    connect();
}

PostgresConnection::~PostgresConnection()
{
    PQfinish(m_connection);
}

void PostgresConnection::connect()
{
    PQfinish(m_connection);
    // Prepared statements belong to the server session, so the names remembered from the old
    // connection are forgotten and get prepared again.
    m_prepared.clear();
    m_inTransaction = false;
    m_connection = PQconnectdb(m_connectionString.toUtf8().constData());
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = messageOf(m_connection);
        // PQconnectdb returns an object even on failure, so it is freed here and the pointer left
        // null, which isBroken reports.
        PQfinish(m_connection);
        m_connection = nullptr;
        throw DatabaseError(QStringLiteral("unavailable"),
                            QStringLiteral("Cannot connect to the database: %1").arg(message));
    }
    PQsetClientEncoding(m_connection, "UTF8");
}

bool PostgresConnection::isBroken() const
{
    return !m_connection || PQstatus(m_connection) != CONNECTION_OK;
}

void PostgresConnection::ensureConnected()
{
    if (!isBroken())
        return;
    // Reconnecting here would let the rest of the transaction run outside it, so the call fails
    // instead.
    if (m_inTransaction)
        throw DatabaseError(QStringLiteral("unavailable"),
                            QStringLiteral("The database connection was lost during a "
                                           "transaction, which the server rolled back."));
    connect();
}

int PostgresConnection::backendPid() const
{
    return m_connection ? PQbackendPID(m_connection) : 0;
}

pg_result *PostgresConnection::execute(const char *name, const char *sql,
                                       const PostgresParams *params)
{
    if (!params)
        return PQexec(m_connection, sql);
    const QByteArray key(name);
    // Each name must always go with the same SQL text, because once a statement is prepared under
    // a name it is reused whatever sql is passed later.
    if (!m_prepared.contains(key)) {
        pg_result *prepared =
            PQprepare(m_connection, name, sql, params->count(), params->types().data());
        // A failed prepare is not remembered, so the next call tries again; the caller turns this
        // result into an error.
        if (!succeeded(prepared))
            return prepared;
        PQclear(prepared);
        m_prepared.insert(key);
    }
    const std::vector<const char *> values = params->values();
    const std::vector<int> lengths = params->lengths();
    const std::vector<int> formats = params->formats();
    return PQexecPrepared(m_connection, name, params->count(), values.data(), lengths.data(),
                          formats.data(), 1);
}

PostgresResult PostgresConnection::run(const char *name, const char *sql,
                                       const PostgresParams &params)
{
    ensureConnected();
    pg_result *result = execute(name, sql, &params);
    // A failure that left the connection broken outside a transaction is retried once on a new
    // connection. There execute prepares the statement again, since connect cleared the cache.
    if (!succeeded(result) && isBroken() && !m_inTransaction) {
        PQclear(result);
        connect();
        result = execute(name, sql, &params);
    }
    if (!succeeded(result))
        fail(result, name);
    return PostgresResult(result);
}

QByteArray PostgresConnection::exec(const char *sql)
{
    ensureConnected();
    pg_result *result = execute(nullptr, sql, nullptr);
    if (!succeeded(result))
        fail(result, "statement");
    const QByteArray tag(PQcmdStatus(result));
    PQclear(result);
    return tag;
}

void PostgresConnection::begin(const char *sql)
{
    ensureConnected();
    pg_result *result = execute(nullptr, sql, nullptr);
    // No transaction is open yet, so a lost connection may be reopened and BEGIN sent again.
    if (!succeeded(result) && isBroken()) {
        PQclear(result);
        connect();
        result = execute(nullptr, sql, nullptr);
    }
    if (!succeeded(result))
        fail(result, "BEGIN");
    PQclear(result);
    // The flag is set only after BEGIN succeeded, so a failed BEGIN leaves later calls free to
    // reconnect.
    m_inTransaction = true;
}

void PostgresConnection::commit()
{
    const bool broken = isBroken();
    // The flag is cleared before any throw, so after a failed commit the next call may reconnect.
    m_inTransaction = false;
    if (broken)
        throw DatabaseError(QStringLiteral("unavailable"),
                            QStringLiteral("The database connection was lost before the "
                                           "commit; nothing was written."));
    // A transaction that failed earlier answers COMMIT with a rollback.
    if (exec("COMMIT") != "COMMIT")
        throw DatabaseError::internal(QStringLiteral("The transaction was rolled back."));
}

void PostgresConnection::rollback()
{
    m_inTransaction = false;
    if (isBroken())
        return;
    pg_result *result = PQexec(m_connection, "ROLLBACK");
    PQclear(result);
}

void PostgresConnection::fail(pg_result *result, const char *what)
{
    const QByteArray state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = primary ? QString::fromUtf8(primary) : messageOf(m_connection);
    PQclear(result);
    // Whether the connection is gone is read after the statement failed, so a statement that broke
    // the connection is reported as lost.
    const bool lost = isBroken();
    const QString code = codeFor(state, lost);
    throw DatabaseError(code,
                        lost ? QStringLiteral("The database connection was lost: %1").arg(message)
                             : QStringLiteral("The database refused %1: %2")
                                   .arg(QString::fromLatin1(what), message));
}

} // namespace qv::backend
