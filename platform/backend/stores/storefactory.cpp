/*
 * Opens the stores that match a deployment's backendKind. The embedded kind opens stores on the
 * local data folder. The postgres kind goes through a PostgresStoreTable, found once per process:
 * either the table linked into the program or the one returned by the loadable library's entry.
 * documents throws DatabaseError on failure, while accounts and objects return nullptr and set the
 * error when one is given. A kind this build does not provide gets the unknownKind message.
 */
#include "storefactory.h"

#include <backend/auth/authstore.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>

#ifdef QUORVEL_HAVE_POSTGRES
#include <backend/postgres/postgresstoretable.h>
#include <dlfcn.h>

// Present when the program links the PostgreSQL stores; otherwise they come from their library.
extern "C" {
// Because the declaration is weak, a program without the table still links, and the table's
// address is then null, which postgresStores tests.
extern const qv::backend::PostgresStoreTable qv_postgres_store_table __attribute__((weak));
}
#endif

namespace qv::backend {

namespace {

using deployment::DeploymentSettings;

bool isEmbedded(const DeploymentSettings &settings)
{
    return settings.backendKind == DeploymentSettings::embeddedBackendKind();
}

bool isPostgres(const DeploymentSettings &settings)
{
#ifdef QUORVEL_HAVE_POSTGRES
    return settings.backendKind == DeploymentSettings::postgresBackendKind();
#else
    // Without PostgreSQL support, nothing matches the postgres kind, so it falls through to
    // unknownKind.
    Q_UNUSED(settings)
    return false;
#endif
}

#ifdef QUORVEL_HAVE_POSTGRES
struct PostgresStoreSource
{
    const PostgresStoreTable *table = nullptr;
    QString failure;
};

// A program that does not link libpq (the application) loads it, with the dozen libraries
// behind it, only when a deployment of that kind opens its first store. Loaded from here so
// that the search follows this program's run path; it stays for the life of the process.
const PostgresStoreSource &postgresStores()
{
    // The static initializer runs once per process, and the C++ language makes that thread-safe. A
    // failed load is remembered as well, so later calls get the same failure without retrying.
    static const PostgresStoreSource source = [] {
        PostgresStoreSource found;
        // The address is non-null only when the program links the PostgreSQL stores itself.
        if (&qv_postgres_store_table) {
            found.table = &qv_postgres_store_table;
            return found;
        }
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than
        // on first use. RTLD_LOCAL keeps the library's symbols out of the global scope. The handle
        // is never closed.
        void *library = dlopen("libqv_postgres_stores.so", RTLD_NOW | RTLD_LOCAL);
        const auto entry =
            library
                ? reinterpret_cast<QvPostgresStoreEntry>(dlsym(library, qvPostgresStoreEntrySymbol))
                : nullptr;
        if (entry)
            found.table = entry();
        else
            found.failure = QStringLiteral("The PostgreSQL stores cannot be loaded: %1")
                                .arg(QString::fromLocal8Bit(dlerror()));
        return found;
    }();
    return source;
}
#endif

QString unknownKind(const DeploymentSettings &settings)
{
    return QStringLiteral("The backend kind \"%1\" is not provided by this build.")
        .arg(settings.backendKind);
}

} // namespace

bool StoreFactory::providesKind(const QString &kind)
{
    // The settings are built with only the kind, so the same tests that the open calls use decide
    // the answer.
    DeploymentSettings settings;
    settings.backendKind = kind;
    return isEmbedded(settings) || isPostgres(settings);
}

std::shared_ptr<AbstractDocumentStore> StoreFactory::documents(const DeploymentSettings &settings)
{
    if (isEmbedded(settings))
        return DocumentStore::openShared(settings.dataFolder);
#ifdef QUORVEL_HAVE_POSTGRES
    if (isPostgres(settings)) {
        const PostgresStoreSource &source = postgresStores();
        // A failed load surfaces as "unavailable", carrying the loader's message.
        if (!source.table)
            throw DatabaseError(QStringLiteral("unavailable"), source.failure);
        return source.table->documents(settings.databaseConnection);
    }
#endif
    // This is also reached for the postgres kind when the build lacks PostgreSQL support.
    throw DatabaseError(QStringLiteral("failed-precondition"), unknownKind(settings));
}

std::unique_ptr<AbstractAccountStore> StoreFactory::accounts(const DeploymentSettings &settings,
                                                             QString *error)
{
    if (isEmbedded(settings))
        return AuthStore::open(settings.dataFolder, error);
#ifdef QUORVEL_HAVE_POSTGRES
    if (isPostgres(settings)) {
        const PostgresStoreSource &source = postgresStores();
        if (source.table)
            return source.table->accounts(settings.databaseConnection, settings.dataFolder, error);
        if (error)
            *error = source.failure;
        return nullptr;
    }
#endif
    if (error)
        *error = unknownKind(settings);
    return nullptr;
}

std::shared_ptr<const AbstractObjectStore> StoreFactory::objects(const DeploymentSettings &settings,
                                                                 QString *error)
{
    if (isEmbedded(settings))
        return std::make_shared<const ObjectStore>(settings.dataFolder);
#ifdef QUORVEL_HAVE_POSTGRES
    if (isPostgres(settings)) {
        const PostgresStoreSource &source = postgresStores();
        if (source.table)
            return source.table->objects(settings.databaseConnection, error);
        if (error)
            *error = source.failure;
        return nullptr;
    }
#endif
    if (error)
        *error = unknownKind(settings);
    return nullptr;
}

} // namespace qv::backend
