#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace qv::backend {
class AbstractAccountStore;
class AbstractDocumentStore;
class AbstractObjectStore;
} // namespace qv::backend

namespace qv::server {

struct ServerSettings;

/// The stores a server process serves: documents (with live queries), accounts and objects.
/// Server processes share them through the database, never through each other.
struct HostedBackend
{
    std::shared_ptr<backend::AbstractDocumentStore> documents;
    std::shared_ptr<backend::AbstractAccountStore> accounts;
    std::shared_ptr<const backend::AbstractObjectStore> objects;

    /// How many database connections the calls of a process share (see
    /// ServerContext::databaseCalls()).
    static int callConnections();

    /// The PostgreSQL stores of the settings' database, its schema created or checked, the
    /// document store over a pool of callConnections() connections and the object store over
    /// a small pool of its own; nothing and the reason in error when the database cannot be
    /// used. The reason never holds the connection string.
    static std::optional<HostedBackend> open(const ServerSettings &settings, QString *error);
};

} // namespace qv::server
