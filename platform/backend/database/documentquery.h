#pragma once

#include <QList>
#include <QString>
#include <value/value.h>

namespace qv::backend {

/// One condition of a query on a top-level field of the documents.
struct QueryCondition
{
    enum class Op
    {
        Equal,
        ArrayContains
    };

    QString field;
    Op op = Op::Equal;
    Value value;

    friend bool operator==(const QueryCondition &, const QueryCondition &) = default;
};

/// The documents of one collection that meet every condition, in ascending id order, at most
/// limit() of them (0: no limit).
class DocumentQuery
{
public:
    explicit DocumentQuery(QString collection = {});

    DocumentQuery &whereEqualTo(const QString &field, const Value &value);
    DocumentQuery &whereArrayContains(const QString &field, const Value &value);
    DocumentQuery &setLimit(int limit);

    const QString &collection() const { return m_collection; }
    const QList<QueryCondition> &conditions() const { return m_conditions; }
    int limit() const { return m_limit; }

    /// Throws DatabaseError "invalid-argument" for an invalid collection path, an empty field
    /// name, a negative limit or more than one array-contains condition.
    void validate() const;

    bool matches(const ValueMap &data) const;

    /// Equality as queries compare values: integers and doubles compare by number, maps by
    /// their keys and values regardless of key order, everything else by type and value.
    static bool valuesEqual(const Value &a, const Value &b);

    friend bool operator==(const DocumentQuery &, const DocumentQuery &) = default;

private:
    QString m_collection;
    QList<QueryCondition> m_conditions;
    int m_limit = 0;
};

} // namespace qv::backend
