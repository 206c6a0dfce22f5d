#pragma once

#include <memory>

namespace qv::backend {
class AbstractAccountStore;
class AbstractDocumentStore;
class AbstractObjectStore;
} // namespace qv::backend

namespace qv::server {

/// The stores a server process serves: documents (with live queries), accounts and objects.
/// Server processes share them through the database, never through each other.
struct HostedBackend
{
    std::shared_ptr<backend::AbstractDocumentStore> documents;
    std::shared_ptr<backend::AbstractAccountStore> accounts;
    std::shared_ptr<const backend::AbstractObjectStore> objects;
};

} // namespace qv::server
