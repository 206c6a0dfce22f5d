/*
 * Builds query values and sends them over the database channel. Each where or limit call changes a
 * copy, so a base query can be shared and refined without affecting other users. get() and
 * snapshots() both turn the query into a Value with toValue(). get sends that Value once as a
 * "query" call and decodes the reply. snapshots hands it to a QuerySubscription, which streams
 * results.
 */
#include "query.h"

#include "databasechannel_p.h"

namespace qv::client {

namespace {

// The arguments are taken by value, so the coroutine keeps them alive while it waits. The reply
// bytes are then decoded into a snapshot.
QCoro::Task<QuerySnapshot> fetchQuery(Value arguments)
{
    const QByteArray reply =
        co_await DatabaseChannel::callForReply(QStringLiteral("query"), std::move(arguments));
    co_return DatabaseChannel::readQuerySnapshot(reply);
}

} // namespace

Query::Query(QString collectionPath)
    : m_collection(std::move(collectionPath))
{}

Query Query::whereEqualTo(const QString &field, const Value &value) const
{
    // The copy keeps the conditions added earlier, so conditions stack in call order.
    Query query = *this;
    query.m_conditions.append({field, QStringLiteral("=="), value});
    return query;
}

Query Query::whereArrayContains(const QString &field, const Value &value) const
{
    Query query = *this;
    query.m_conditions.append({field, QStringLiteral("array-contains"), value});
    return query;
}

Query Query::whereIn(const QString &field, const ValueList &values) const
{
    Query query = *this;
    query.m_conditions.append({field, QStringLiteral("in"), values});
    return query;
}

Query Query::limit(int count) const
{
    Query query = *this;
    query.m_limit = count;
    return query;
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    return fetchQuery(toValue());
}

std::unique_ptr<QuerySubscription> Query::snapshots(QuerySubscription::SnapshotHandler onSnapshot,
                                                    QuerySubscription::ErrorHandler onError) const
{
    // This uses new rather than make_unique because the constructor is private and only Query is
    // its friend.
    return std::unique_ptr<QuerySubscription>(
        new QuerySubscription(toValue(), std::move(onSnapshot), std::move(onError)));
}

Value Query::toValue() const
{
    ValueList where;
    for (const Condition &condition : m_conditions)
        where.append(ValueMap{{QStringLiteral("field"), condition.field},
                              {QStringLiteral("op"), condition.op},
                              {QStringLiteral("value"), condition.value}});
    ValueMap query{{QStringLiteral("collection"), m_collection}, {QStringLiteral("where"), where}};
    // An unset limit leaves the key out instead of sending 0.
    if (m_limit)
        query.insert(QStringLiteral("limit"), *m_limit);
    return query;
}

} // namespace qv::client
