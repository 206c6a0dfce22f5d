#pragma once

#include "querysnapshot.h"
#include "querysubscription.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <client/core/backenderror.h>
#include <functional>
#include <memory>
#include <optional>
#include <value/value.h>

namespace qv::client {

/// A query on one collection: conditions on top-level fields and an optional limit. Queries
/// are values; each where or limit gives a new query. Without ordering the results come in
/// ascending document-id order.
class Query
{
public:
    /// The documents whose field equals value (integers and doubles compare by number).
    Query whereEqualTo(const QString &field, const Value &value) const;
    /// The documents whose field is a list holding value; at most one per query.
    Query whereArrayContains(const QString &field, const Value &value) const;
    /// The documents whose field equals one of values (at most one "in" per query); an empty
    /// list fails the query with "invalid-argument".
    Query whereIn(const QString &field, const ValueList &values) const;
    /// At most count documents; a count below 1 fails the query with "invalid-argument".
    Query limit(int count) const;

    /// Reads the result once. Throws BackendError ("invalid-argument" for a malformed query,
    /// "unavailable" when the database cannot be reached, ...).
    QCoro::Task<QuerySnapshot> get() const;

    /// Watches the result: onSnapshot runs from the event loop with the first result and again
    /// after every change to it; onError runs once if the query fails, which ends it.
    /// Destroying the returned subscription stops the watch.
    std::unique_ptr<QuerySubscription>
    snapshots(QuerySubscription::SnapshotHandler onSnapshot,
              QuerySubscription::ErrorHandler onError = {}) const;

    /// The query in the form the database channel takes.
    Value toValue() const;

protected:
    explicit Query(QString collectionPath);
    const QString &collectionPath() const { return m_collection; }

private:
    struct Condition
    {
        QString field;
        QString op;
        Value value;
    };

    QString m_collection;
    QList<Condition> m_conditions;
    std::optional<int> m_limit;
};

} // namespace qv::client
