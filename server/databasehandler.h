#pragma once

#include "accessrules.h"
#include "principal.h"

#include <backend/database/abstractdocumentstore.h>
#include <backend/database/databaseerror.h>
#include <functional>
#include <memory>
#include <value/messagewriter.h>
#include <value/value.h>

namespace qv::server {

class ServerContext;

/// Serves channel "quorvel/database" for one principal: the plugin's calls ("set", "update",
/// "delete", "get", "query", "newId") and live queries ("query" streams), each checked against
/// the access rules. Queries return only what the principal may read, live queries too.
/// call() may run on any thread when the document store serves any thread; listen() and the
/// live queries' deliveries run on the server's thread.
class DatabaseHandler
{
public:
    explicit DatabaseHandler(ServerContext &context);

    /// The call's answer, encoded, with room before it for a reply frame's head (see
    /// Frame::encodeReply()); a query's documents go into it as the store keeps them. Throws
    /// backend::DatabaseError, "permission-denied" for a refused call.
    MessageWriter call(const Principal &principal, const QString &method, const Value &arguments);

    using EventHandler = std::function<void(const Value &result)>;
    using ErrorHandler = std::function<void(const backend::DatabaseError &error)>;
    /// Starts a live query; throws like call(). The first result follows from the event loop.
    std::unique_ptr<backend::LiveQuery> listen(const Principal &principal, const QString &method,
                                               const Value &arguments, EventHandler onEvent,
                                               ErrorHandler onError);

private:
    static backend::QueryResult readable(const AccessRules &rules, const Principal &principal,
                                         const backend::QueryResult &found, int limit);
    void write(const Principal &principal, const QString &method, const Value &arguments);
    /// The query that arguments ask for, once the principal may query its collection, without
    /// its limit, which goes to limit.
    backend::DocumentQuery permittedQuery(const Principal &principal, const Value &arguments,
                                          int *limit) const;
    MessageWriter query(const Principal &principal, const Value &arguments);

    ServerContext &m_context;
};

} // namespace qv::server
