/*
 * Holds a write transaction on a SqliteConnection from construction until commit(), and rolls it
 * back in the destructor if commit never finished.
 */
#include "sqliteconnection_p.h"
#include "sqlitetransaction_p.h"

#include <sqlite3.h>

namespace qv::backend {

SqliteTransaction::SqliteTransaction(SqliteConnection &connection)
    : m_connection(connection)
{
    m_connection.beginWrite();
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    // If COMMIT throws, m_open stays true, so the destructor still sends ROLLBACK.
    m_connection.statement("COMMIT")->run();
    m_open = false;
    m_connection.endWrite();
}

} // namespace qv::backend
