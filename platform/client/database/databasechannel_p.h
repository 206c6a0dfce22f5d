#pragma once

#include "documentsnapshot.h"
#include "querysnapshot.h"

#include <QCoroTask>
#include <client/core/backenderror.h>
#include <engine/methodchannel.h>

namespace qv::client {

/// The transport of the database client: calls on "quorvel/database" and the wire form of
/// documents and results. Failures become BackendError("database", code, message); a call
/// that nobody answers is "unavailable".
class DatabaseChannel
{
public:
    static const QString name;
    static const QString plugin;

    static QCoro::Task<Value> call(QString method, Value arguments);
    static QCoro::Task<void> callVoid(QString method, Value arguments);
    /// The reply to a call as it came; readQuerySnapshot() reads it.
    static QCoro::Task<QByteArray> callForReply(QString method, Value arguments);

    /// The error for a method result that is no success.
    static BackendError failure(const engine::MethodResult &result);
    static BackendError failure(const engine::MethodError &error);

    static DocumentSnapshot decodeDocument(const Value &value);
    static QuerySnapshot decodeQuerySnapshot(const Value &value);
    /// The snapshot of a query's reply, its documents' fields left in their encoding until
    /// they are asked for; throws the failure of a reply that is no success.
    static QuerySnapshot readQuerySnapshot(const QByteArray &reply);

    /// A new document id: 20 characters of A-Z, a-z, 0-9 from the secure random source.
    static QString generateId();
};

} // namespace qv::client
