#include "hostedbackend.h"

#include "serversettings.h"

#include <backend/auth/abstractaccountstore.h>
#include <backend/database/abstractdocumentstore.h>
#include <backend/postgres/postgresstores.h>
#include <backend/storage/abstractobjectstore.h>

namespace qv::server {

std::optional<HostedBackend> HostedBackend::open(const ServerSettings &settings, QString *error)
{
    HostedBackend backend;
    try {
        backend.documents = backend::PostgresStores::documents(settings.databaseConnection);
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
    backend.objects = backend::PostgresStores::objects(settings.databaseConnection, error);
    if (!backend.objects)
        return std::nullopt;
    return backend;
}

} // namespace qv::server
