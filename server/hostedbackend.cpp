#include "hostedbackend.h"

#include "serversettings.h"

#include <QThread>
#include <backend/auth/abstractaccountstore.h>
#include <backend/database/abstractdocumentstore.h>
#include <backend/postgres/postgresconnectionpool.h>
#include <backend/postgres/postgresstores.h>
#include <backend/storage/abstractobjectstore.h>

namespace qv::server {

namespace {

// Object uploads and downloads at once; more wait for a connection.
constexpr int transferConnections = 4;

} // namespace

int HostedBackend::callConnections()
{
    // The database runs beside the server, often on the same cores: a few more connections
    // than cores only queue inside PostgreSQL.
    return std::clamp(QThread::idealThreadCount(), 4, 16);
}

std::optional<HostedBackend> HostedBackend::open(const ServerSettings &settings, QString *error)
{
    HostedBackend backend;
    auto pool = std::make_shared<backend::PostgresConnectionPool>(settings.databaseConnection,
                                                                  callConnections());
    try {
        backend.documents =
            backend::PostgresStores::pooledDocuments(settings.databaseConnection, pool);
    } catch (const backend::DatabaseError &failure) {
        if (error)
            *error = failure.message();
        return std::nullopt;
    }
    // The server signs nobody in for itself; the folder only has to exist.
    backend.accounts =
        backend::PostgresStores::accounts(settings.databaseConnection, settings.stateFolder, error);
    if (!backend.accounts)
        return std::nullopt;
    // Transfers hold their connection for a whole object: on connections of their own they
    // never keep the calls waiting.
    backend.objects = backend::PostgresStores::pooledObjects(
        settings.databaseConnection,
        std::make_shared<backend::PostgresConnectionPool>(settings.databaseConnection,
                                                          transferConnections),
        error);
    if (!backend.objects)
        return std::nullopt;
    return backend;
}

} // namespace qv::server
