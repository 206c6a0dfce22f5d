#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::backend {

/// The accounts store's SQLite connection, with parameterised statements only: values are always
/// bound, never pasted into SQL text.
class AuthSqlite
{
public:
    using Row = std::vector<QVariant>;

    ~AuthSqlite();
    AuthSqlite(const AuthSqlite &) = delete;
    AuthSqlite &operator=(const AuthSqlite &) = delete;

    /// Opens (or creates) the file in WAL mode with a busy timeout; nothing on failure.
    static std::unique_ptr<AuthSqlite> open(const QString &path, QString *error);

    /// Runs sql with the parameters bound in order (QString as text, QByteArray as blob,
    /// integers as integers, a null QVariant as NULL) and returns the rows it yields.
    std::optional<std::vector<Row>> query(const char *sql,
                                          const std::vector<QVariant> &params = {});
    /// As query(), for statements whose rows do not matter. False on error.
    bool exec(const char *sql, const std::vector<QVariant> &params = {});
    /// Rows changed by the last statement.
    int changes() const;
    QString lastError() const { return m_lastError; }

    /// Runs several statements without parameters (schema set-up).
    bool execScript(const char *sql);

private:
    explicit AuthSqlite(sqlite3 *db)
        : m_db(db)
    {}

    sqlite3 *m_db;
    QString m_lastError;
};

} // namespace qv::backend
