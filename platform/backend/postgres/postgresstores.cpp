/*
 * Holds the functions that open the PostgreSQL stores, and exports three of them as
 * qv_postgres_store_table for StoreFactory, whether that table is linked in or taken from the
 * loadable library. documents keeps one live store per connection string and thread without
 * holding it alive. objects keeps each store it opens for the thread's lifetime. accounts and the
 * pooled variants open a new store on every call.
 */
#include "postgresstores.h"

#include "postgresaccountstore.h"
#include "postgresdocumentstore.h"
#include "postgresobjectstore.h"
#include "postgresstoretable.h"

#include <QDir>
#include <QHash>

namespace qv::backend {

std::shared_ptr<AbstractDocumentStore> PostgresStores::documents(const QString &connectionString)
{
    // One store per database and thread, as the embedded kind has one per data folder.
    thread_local QHash<QString, std::weak_ptr<PostgresDocumentStore>> stores;
    if (std::shared_ptr<PostgresDocumentStore> store = stores.value(connectionString).lock())
        return store;
    // If open throws, nothing is cached. If it succeeds, insert overwrites any expired entry for
    // the same string.
    std::shared_ptr<PostgresDocumentStore> store = PostgresDocumentStore::open(connectionString);
    stores.insert(connectionString, store);
    return store;
}

std::unique_ptr<AbstractAccountStore>
PostgresStores::accounts(const QString &connectionString, const QString &dataFolder, QString *error)
{
    return PostgresAccountStore::open(connectionString, sessionFile(dataFolder), error);
}

std::shared_ptr<const AbstractObjectStore> PostgresStores::objects(const QString &connectionString,
                                                                   QString *error)
{
    // The store holds no connection, so one per database serves every later call.
    thread_local QHash<QString, std::shared_ptr<const PostgresObjectStore>> stores;
    if (std::shared_ptr<const PostgresObjectStore> store = stores.value(connectionString))
        return store;
    std::shared_ptr<const PostgresObjectStore> store =
        PostgresObjectStore::open(connectionString, error);
    if (store)
        stores.insert(connectionString, store);
    return store;
}

std::shared_ptr<AbstractDocumentStore>
PostgresStores::pooledDocuments(const QString &connectionString,
                                std::shared_ptr<PostgresConnectionPool> pool)
{
    // Nothing is cached here: each call gives a separate store over the shared pool.
    return PostgresDocumentStore::open(connectionString, std::move(pool));
}

std::shared_ptr<const AbstractObjectStore>
PostgresStores::pooledObjects(const QString &connectionString,
                              std::shared_ptr<PostgresConnectionPool> pool, QString *error)
{
    return PostgresObjectStore::open(connectionString, error, std::move(pool));
}

QString PostgresStores::sessionFile(const QString &dataFolder)
{
    // An empty data folder gives an empty path rather than a path relative to the current
    // directory.
    return dataFolder.isEmpty() ? QString()
                                : QDir(dataFolder).filePath(QStringLiteral("postgres-session"));
}

} // namespace qv::backend

// The initializer order must follow the field order of PostgresStoreTable: documents, accounts,
// objects. The pooled openers are not part of the table.
extern "C" const qv::backend::PostgresStoreTable qv_postgres_store_table = {
    &qv::backend::PostgresStores::documents, &qv::backend::PostgresStores::accounts,
    &qv::backend::PostgresStores::objects};
