#pragma once

#include <QString>
#include <backend/auth/abstractaccountstore.h>
#include <backend/database/abstractdocumentstore.h>
#include <backend/storage/abstractobjectstore.h>
#include <deployment/deploymentsettings.h>
#include <memory>

namespace qv::backend {

/// Opens the stores of a deployment's backend kind: "embedded" (SQLite files and a folder of
/// objects in the data folder) or "postgres" (one PostgreSQL database named by the connection
/// string). Callers see only the interfaces, so the plugins and the server serve both kinds.
///
/// Call from the thread that is to own the stores. The connection string is never logged.
class StoreFactory
{
public:
    /// Whether this build opens stores of kind.
    static bool providesKind(const QString &kind);

    /// The document store of settings, opened on the first request and shared by every holder
    /// in this process (so test switches set on it reach every user). Throws DatabaseError:
    /// "unavailable" when the store cannot be opened or reached, "data-loss" for a damaged
    /// store, "failed-precondition" for a database of another schema version or kind.
    static std::shared_ptr<AbstractDocumentStore>
    documents(const deployment::DeploymentSettings &settings);

    /// A new accounts store of settings; nullptr and error (when given) when it cannot be
    /// opened (a damaged store is reported, never replaced).
    static std::unique_ptr<AbstractAccountStore>
    accounts(const deployment::DeploymentSettings &settings, QString *error = nullptr);

    /// The object store of settings; nullptr and error (when given) when it cannot be opened.
    static std::shared_ptr<const AbstractObjectStore>
    objects(const deployment::DeploymentSettings &settings, QString *error = nullptr);
};

} // namespace qv::backend
