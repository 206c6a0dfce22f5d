#include "documentquery.h"

#include "databaseerror.h"
#include "documentpath.h"
#include "querymatcher.h"

#include <cmath>

namespace qv::backend {

namespace {

bool numbersEqual(const Value &a, const Value &b)
{
    if (a.isInt() && b.isInt())
        return a.toInt() == b.toInt();
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    // An integer and a double: equal only when the double holds exactly that integer, which a
    // conversion of large integers to double would blur.
    const qint64 i = a.isInt() ? a.toInt() : b.toInt();
    const double d = a.isDouble() ? a.toDouble() : b.toDouble();
    constexpr double twoTo63 = 9223372036854775808.0;
    if (!(d >= -twoTo63 && d < twoTo63) || std::trunc(d) != d)
        return false;
    return qint64(d) == i;
}

bool isNumber(const Value &v)
{
    return v.isInt() || v.isDouble();
}

} // namespace

DocumentQuery::DocumentQuery(QString collection)
    : m_collection(std::move(collection))
{}

DocumentQuery &DocumentQuery::whereEqualTo(const QString &field, const Value &value)
{
    m_conditions.append({field, QueryCondition::Op::Equal, value});
    return *this;
}

DocumentQuery &DocumentQuery::whereArrayContains(const QString &field, const Value &value)
{
    m_conditions.append({field, QueryCondition::Op::ArrayContains, value});
    return *this;
}

DocumentQuery &DocumentQuery::whereIn(const QString &field, const ValueList &values)
{
    m_conditions.append({field, QueryCondition::Op::In, values});
    return *this;
}

DocumentQuery &DocumentQuery::setLimit(int limit)
{
    m_limit = limit;
    return *this;
}

void DocumentQuery::validate() const
{
    DocumentPath::checkCollection(m_collection);
    if (m_limit < 0)
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid Query. Query limit (%1) is invalid. Limit must be positive.")
                .arg(m_limit));
    int arrayContains = 0;
    int in = 0;
    for (const QueryCondition &condition : m_conditions) {
        if (condition.field.isEmpty())
            throw DatabaseError::invalidArgument(
                QStringLiteral("Invalid field path. Field names must not be empty."));
        if (condition.op == QueryCondition::Op::ArrayContains)
            ++arrayContains;
        if (condition.op == QueryCondition::Op::In) {
            ++in;
            if (!condition.value.isList() || condition.value.toList().isEmpty())
                throw DatabaseError::invalidArgument(QStringLiteral(
                    "Invalid Query. A non-empty array is required for 'in' filters."));
        }
    }
    if (arrayContains > 1)
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid Query. You cannot use more than one 'array-contains' filter."));
    if (in > 1)
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid Query. You cannot use more than one 'in' filter."));
}

bool DocumentQuery::matches(const ValueMap &data) const
{
    return QueryMatcher(*this).matches(data);
}

bool DocumentQuery::valuesEqual(const Value &a, const Value &b)
{
    if (isNumber(a) && isNumber(b))
        return numbersEqual(a, b);
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::List: {
        const ValueList &x = a.toList();
        const ValueList &y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!valuesEqual(x[i], y[i]))
                return false;
        }
        return true;
    }
    case Value::Type::Map: {
        const ValueMap &x = a.toMap();
        const ValueMap &y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (const auto &[key, value] : x) {
            const Value *other = y.find(key);
            if (!other || !valuesEqual(value, *other))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace qv::backend
