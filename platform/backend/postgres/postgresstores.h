#pragma once

#include <QString>
#include <memory>

namespace qv::backend {

class AbstractAccountStore;
class AbstractDocumentStore;
class AbstractObjectStore;
class PostgresConnectionPool;

/// Opens the PostgreSQL stores for StoreFactory.
class PostgresStores
{
public:
    /// The document store of the database, shared by every holder in this process and
    /// thread; throws DatabaseError as PostgresDocumentStore::open().
    static std::shared_ptr<AbstractDocumentStore> documents(const QString &connectionString);
    /// A new accounts store whose signed-in session lives in dataFolder; nullptr and error on
    /// failure.
    static std::unique_ptr<AbstractAccountStore>
    accounts(const QString &connectionString, const QString &dataFolder, QString *error);
    /// The object store of the database; nullptr and error on failure.
    static std::shared_ptr<const AbstractObjectStore> objects(const QString &connectionString,
                                                              QString *error);

    /// For a process that calls its stores from several threads at once: a document store of
    /// its own that serves any thread and an object store, both over the pool's connections.
    /// Throws, or fails, as documents() and objects().
    static std::shared_ptr<AbstractDocumentStore>
    pooledDocuments(const QString &connectionString, std::shared_ptr<PostgresConnectionPool> pool);
    static std::shared_ptr<const AbstractObjectStore>
    pooledObjects(const QString &connectionString, std::shared_ptr<PostgresConnectionPool> pool,
                  QString *error);

    /// The file in the data folder that keeps the signed-in session's token.
    static QString sessionFile(const QString &dataFolder);
};

} // namespace qv::backend
