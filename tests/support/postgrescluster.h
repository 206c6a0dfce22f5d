#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qv::test {

/// A throwaway PostgreSQL server for tests: a cluster made by initdb (with data checksums) in
/// a temporary folder, listening only on a Unix socket in that folder (no TCP port), removed
/// with this object. When the tests run as root, the server runs as the "postgres" system
/// user, since PostgreSQL refuses root.
///
/// The binaries come from QUORVEL_POSTGRES_BINDIR, else the newest /usr/lib/postgresql/<n>/bin,
/// else PATH. Start one per test executable and a database per test (createDatabase()).
class PostgresCluster
{
public:
    enum class Durability
    {
        /// No flushes to disk: fast, for tests (a clean stop still keeps everything).
        Throwaway,
        /// The server's defaults, every commit flushed: for benchmarks.
        Default
    };

    explicit PostgresCluster(Durability durability = Durability::Throwaway);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    /// Makes and starts the cluster; false and error() when that fails.
    bool start();
    /// Stops the server (fast shutdown: open connections are cut).
    bool stop();
    bool restart();
    bool isRunning() const { return m_running; }
    const QString &error() const { return m_error; }

    /// A new empty database; returns its libpq connection string, empty on failure.
    QString createDatabase();
    /// The connection string of database name.
    QString connectionString(const QString &name) const;
    /// Runs sql on database name as the cluster's superuser; false and error() on failure.
    bool execute(const QString &name, const QString &sql);
    /// The folder of the server's socket.
    QString socketFolder() const { return m_folder.path(); }

    /// The superuser the tests connect as.
    static QString user() { return QStringLiteral("quorvel_test"); }

private:
    bool run(const QString &program, const QStringList &arguments);
    QString binary(const QString &name) const;

    QTemporaryDir m_folder;
    Durability m_durability;
    QString m_binFolder;
    QString m_error;
    bool m_running = false;
    int m_databases = 0;
};

} // namespace qv::test
