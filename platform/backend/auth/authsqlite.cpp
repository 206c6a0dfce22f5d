/*
 * Wraps one SQLite connection for the account store. open() creates or opens the file, checks its
 * integrity and switches on WAL and foreign keys. query() prepares a single statement, binds
 * QVariant parameters by type, steps through every row and converts each column back into a
 * QVariant; exec() is query() with the rows dropped, and execScript() runs multi-statement text.
 * Each failing call leaves SQLite's message in m_lastError for the caller to read after a false or
 * empty result.
 */
#include "authsqlite.h"

#include <sqlite3.h>

namespace qv::backend {

namespace {

// Time a statement waits on a lock held by another connection before failing with SQLITE_BUSY.
constexpr int busyTimeoutMs = 5000;

bool bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // The binding is chosen by type id: an invalid QVariant binds NULL, bytes a blob, integer and
    // bool types a 64-bit integer (true binds 1), and anything else its toString() text, so a
    // double is bound as text.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
        // QByteArray is destroyed at the end of the case.
        return sqlite3_bind_blob64(statement, index, bytes.constData(), quint64(bytes.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), quint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

QVariant column(sqlite3_stmt *statement, int index)
{
    // Integers come back as qint64, so flags are read with toLongLong(); NULL becomes an invalid
    // QVariant.
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, index));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)),
                              sqlite3_column_bytes(statement, index)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, index)),
                                   sqlite3_column_bytes(statement, index)));
    default:
        return {};
    }
}

} // namespace

AuthSqlite::~AuthSqlite()
{
    sqlite3_close_v2(m_db);
}

std::unique_ptr<AuthSqlite> AuthSqlite::open(const QString &path, QString *error)
{
    sqlite3 *db = nullptr;
    // FULLMUTEX serialises use of this connection across threads; CREATE makes the file when it is
    // missing.
    const int rc = sqlite3_open_v2(
        path.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    std::unique_ptr<AuthSqlite> connection(new AuthSqlite(db));
    // A damaged file must be reported, never silently replaced; the full check also finds
    // keys out of order in a damaged page.
    const auto check = connection->query("PRAGMA integrity_check(1)");
    if (!check || check->empty() || check->front().front().toString() != QLatin1String("ok") ||
        !connection->execScript("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;")) {
        if (error)
            *error = QStringLiteral("%1 is not a usable database: %2")
                         .arg(path, connection->lastError().isEmpty()
                                        ? QStringLiteral("integrity check failed")
                                        : connection->lastError());
        return nullptr;
    }
    return connection;
}

std::optional<std::vector<AuthSqlite::Row>> AuthSqlite::query(const char *sql,
                                                              const std::vector<QVariant> &params)
{
    sqlite3_stmt *statement = nullptr;
    // -1 reads sql up to its NUL; with no tail pointer, only the first statement is prepared.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return std::nullopt;
    }
    // Finalises the statement on every return path, including the error returns below.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite parameters are 1-based, so params[0] fills the first "?".
        if (!bind(statement, int(i) + 1, params[i])) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
            return std::nullopt;
        }
    }
    std::vector<Row> rows;
    // Statements without results, such as INSERT, finish on the first step with an empty vector;
    // any other code, such as SQLITE_BUSY after the timeout or a constraint violation, drops the
    // rows read so far.
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
            return std::nullopt;
        }
        Row row;
        const int count = sqlite3_column_count(statement);
        for (int c = 0; c < count; ++c)
            row.push_back(column(statement, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool AuthSqlite::exec(const char *sql, const std::vector<QVariant> &params)
{
    return query(sql, params).has_value();
}

int AuthSqlite::changes() const
{
    // AuthStore reads this right after an UPDATE or DELETE, where 0 means no row matched.
    return sqlite3_changes(m_db);
}

bool AuthSqlite::execScript(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message from sqlite3_exec is preferred and must be released with sqlite3_free.
        m_lastError = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

} // namespace qv::backend
