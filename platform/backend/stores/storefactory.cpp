#include "storefactory.h"

#include <backend/auth/authstore.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>

#ifdef QUORVEL_HAVE_POSTGRES
#include <backend/postgres/postgresstores.h>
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
    Q_UNUSED(settings)
    return false;
#endif
}

QString unknownKind(const DeploymentSettings &settings)
{
    return QStringLiteral("The backend kind \"%1\" is not provided by this build.")
        .arg(settings.backendKind);
}

} // namespace

bool StoreFactory::providesKind(const QString &kind)
{
    DeploymentSettings settings;
    settings.backendKind = kind;
    return isEmbedded(settings) || isPostgres(settings);
}

std::shared_ptr<AbstractDocumentStore> StoreFactory::documents(const DeploymentSettings &settings)
{
    if (isEmbedded(settings))
        return DocumentStore::openShared(settings.dataFolder);
#ifdef QUORVEL_HAVE_POSTGRES
    if (isPostgres(settings))
        return PostgresStores::documents(settings.databaseConnection);
#endif
    throw DatabaseError(QStringLiteral("failed-precondition"), unknownKind(settings));
}

std::unique_ptr<AbstractAccountStore> StoreFactory::accounts(const DeploymentSettings &settings,
                                                             QString *error)
{
    if (isEmbedded(settings))
        return AuthStore::open(settings.dataFolder, error);
#ifdef QUORVEL_HAVE_POSTGRES
    if (isPostgres(settings))
        return PostgresStores::accounts(settings.databaseConnection, settings.dataFolder, error);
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
    if (isPostgres(settings))
        return PostgresStores::objects(settings.databaseConnection, error);
#endif
    if (error)
        *error = unknownKind(settings);
    return nullptr;
}

} // namespace qv::backend
