/*
 * Lends at most size connections at once, reusing idle ones before making new ones. A Lease's
 * destructor hands its connection to giveBack, which wakes one waiter in acquire. m_lent counts
 * connections lent plus those still being made, and is guarded by the mutex.
 */
#include "postgresconnectionpool.h"

#include "postgresconnection.h"

#include <QMutexLocker>

namespace qv::backend {

PostgresConnectionPool::Lease::Lease(PostgresConnectionPool &pool,
                                     std::unique_ptr<PostgresConnection> connection)
    : m_pool(&pool)
    , m_connection(std::move(connection))
{}

PostgresConnectionPool::Lease::Lease(Lease &&other) noexcept
    : m_pool(other.m_pool)
    , m_connection(std::move(other.m_connection))
{}

PostgresConnectionPool::Lease::~Lease()
{
    // A lease that was moved from holds no connection and gives nothing back.
    if (m_connection)
        m_pool->giveBack(std::move(m_connection));
}

// A size below 1 becomes 1, so acquire can ever return.
PostgresConnectionPool::PostgresConnectionPool(QString connectionString, int size)
    : m_connectionString(std::move(connectionString))
    , m_size(std::max(1, size))
{}

PostgresConnectionPool::~PostgresConnectionPool() = default;

PostgresConnectionPool::Lease PostgresConnectionPool::acquire()
{
    QMutexLocker lock(&m_mutex);
    while (m_idle.empty() && m_lent >= m_size)
        m_returned.wait(&m_mutex);
    // Counted before connecting unlocked, so with size 2, one lent and one connecting, a third
    // caller waits.
    ++m_lent;
    if (!m_idle.empty()) {
        std::unique_ptr<PostgresConnection> connection = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(connection));
    }
    // Connecting takes a while: others borrow and give back meanwhile.
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<PostgresConnection>(m_connectionString));
    } catch (...) {
        // The failed slot is freed and a waiter woken to try its own connection.
        lock.relock();
        --m_lent;
        m_returned.wakeOne();
        throw;
    }
}

void PostgresConnectionPool::giveBack(std::unique_ptr<PostgresConnection> connection)
{
    const QMutexLocker lock(&m_mutex);
    --m_lent;
    m_idle.push_back(std::move(connection));
    m_returned.wakeOne();
}

} // namespace qv::backend
