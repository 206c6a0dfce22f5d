#pragma once

#include <QList>
#include <QString>
#include <value/value.h>

namespace qv::backend {

/// One condition of a query on a top-level field of the documents. An "in" condition's value
/// is the list of values that the field may equal.
struct QueryCondition
{
    enum class Op
    {
        Equal,
        ArrayContains,
        In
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
    /// The documents whose field equals one of values.
    DocumentQuery &whereIn(const QString &field, const ValueList &values);
    DocumentQuery &setLimit(int limit);

    const QString &collection() const { return m_collection; }
    const QList<QueryCondition> &conditions() const { return m_conditions; }
    int limit() const { return m_limit; }

    /// Throws DatabaseError "invalid-argument" for an invalid collection path, an empty field
    /// name, a negative limit, more than one array-contains condition, more than one "in"
    /// condition or one whose value is not a non-empty list.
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
