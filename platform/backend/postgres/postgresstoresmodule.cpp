// libqv_postgres_stores: the PostgreSQL stores for a program that does not link libpq itself,
// so that libpq and the Kerberos, LDAP and TLS libraries behind it are loaded only when a
// deployment of that kind is opened.

#include "postgresstoretable.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const qv::backend::PostgresStoreTable *qv_postgres_store_entry()
{
    return &qv_postgres_store_table;
}
