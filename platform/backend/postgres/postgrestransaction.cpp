/*
 * Scopes a database transaction: the constructor sends BEGIN with the chosen isolation level, and
 * the destructor rolls back unless commit ran first.
 */
#include "postgrestransaction.h"

#include "postgresconnection.h"

namespace qv::backend {

PostgresTransaction::PostgresTransaction(PostgresConnection &connection, Mode mode)
    : m_connection(connection)
{
    m_connection.begin(mode == Mode::ReadCommitted
                           ? "BEGIN ISOLATION LEVEL READ COMMITTED"
                           : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

PostgresTransaction::~PostgresTransaction()
{
    if (m_open)
        m_connection.rollback();
}

void PostgresTransaction::commit()
{
    // m_open is cleared before the commit, so if the commit throws, the destructor does not issue
    // a second rollback.
    m_open = false;
    m_connection.commit();
}

} // namespace qv::backend
