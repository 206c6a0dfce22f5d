#pragma once

namespace qv::backend {

class PostgresConnection;

/// A transaction on a connection: begun by the constructor, rolled back by the destructor
/// unless committed. A transaction whose connection broke is simply gone: the server has
/// rolled it back.
class PostgresTransaction
{
public:
    enum class Mode
    {
        ReadCommitted,
        RepeatableReadOnly
    };

    explicit PostgresTransaction(PostgresConnection &connection, Mode mode = Mode::ReadCommitted);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction &) = delete;
    PostgresTransaction &operator=(const PostgresTransaction &) = delete;

    void commit();

private:
    PostgresConnection &m_connection;
    bool m_open = true;
};

} // namespace qv::backend
