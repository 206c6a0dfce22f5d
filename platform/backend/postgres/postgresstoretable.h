#pragma once

#include <QString>
#include <memory>

namespace qv::backend {

class AbstractAccountStore;
class AbstractDocumentStore;
class AbstractObjectStore;

/// What StoreFactory opens PostgreSQL stores with, as PostgresStores does: either linked into
/// the program or taken from the library libqv_postgres_stores, which a program that does not
/// link libpq loads on its first PostgreSQL store.
struct PostgresStoreTable
{
    std::shared_ptr<AbstractDocumentStore> (*documents)(const QString &connectionString);
    std::unique_ptr<AbstractAccountStore> (*accounts)(const QString &connectionString,
                                                      const QString &dataFolder, QString *error);
    std::shared_ptr<const AbstractObjectStore> (*objects)(const QString &connectionString,
                                                          QString *error);
};

} // namespace qv::backend

extern "C" {
/// Defined beside PostgresStores, so present in every program that links it.
extern const qv::backend::PostgresStoreTable qv_postgres_store_table;
/// The library's entry: its table.
using QvPostgresStoreEntry = const qv::backend::PostgresStoreTable *(*)();
}

/// The name of the library's entry.
inline constexpr char qvPostgresStoreEntrySymbol[] = "qv_postgres_store_entry";
