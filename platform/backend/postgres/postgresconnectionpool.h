#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <memory>
#include <vector>

namespace qv::backend {

class PostgresConnection;

/// A bounded set of connections to one database, for calls that come from several threads:
/// each thread borrows a connection for one call and gives it back, so no connection is ever
/// used by two threads at once. Connections are made when first needed and kept; a borrower
/// waits while all of them are lent. Thread-safe.
class PostgresConnectionPool
{
public:
    /// A borrowed connection, given back when the lease goes.
    class Lease
    {
    public:
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        Lease(const Lease &) = delete;
        ~Lease();

        PostgresConnection &operator*() const { return *m_connection; }
        PostgresConnection *operator->() const { return m_connection.get(); }

    private:
        friend class PostgresConnectionPool;
        Lease(PostgresConnectionPool &pool, std::unique_ptr<PostgresConnection> connection);

        PostgresConnectionPool *m_pool;
        std::unique_ptr<PostgresConnection> m_connection;
    };

    PostgresConnectionPool(QString connectionString, int size);
    ~PostgresConnectionPool();
    PostgresConnectionPool(const PostgresConnectionPool &) = delete;
    PostgresConnectionPool &operator=(const PostgresConnectionPool &) = delete;

    /// A free connection, waiting for one while all are lent; throws DatabaseError
    /// "unavailable" when a new connection cannot be made.
    Lease acquire();

    int size() const { return m_size; }

private:
    void giveBack(std::unique_ptr<PostgresConnection> connection);

    const QString m_connectionString;
    const int m_size;
    QMutex m_mutex;
    QWaitCondition m_returned;
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    int m_lent = 0;
};

} // namespace qv::backend
