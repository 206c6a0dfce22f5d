#include "querymatcher.h"

#include "fieldindex.h"

#include <algorithm>

namespace qv::backend {

namespace {

bool anyEqual(const QList<Value> &values, const Value &field)
{
    return std::any_of(values.cbegin(), values.cend(), [&field](const Value &value) {
        return DocumentQuery::valuesEqual(field, value);
    });
}

} // namespace

QueryMatcher::QueryMatcher(const DocumentQuery &query)
    : m_query(query)
{
    for (const QueryCondition &condition : query.conditions()) {
        if (condition.op != QueryCondition::Op::In)
            continue;
        for (const Value &value : condition.value.toList()) {
            if (const std::optional<QByteArray> key = FieldIndex::key(value))
                m_inByKey[*key].append(value);
            else
                m_inWithoutKey.append(value);
        }
    }
}

bool QueryMatcher::matches(const ValueMap &data) const
{
    for (const QueryCondition &condition : m_query.conditions()) {
        const Value *field = data.find(condition.field);
        if (!field)
            return false;
        switch (condition.op) {
        case QueryCondition::Op::Equal:
            if (!DocumentQuery::valuesEqual(*field, condition.value))
                return false;
            break;
        case QueryCondition::Op::In:
            if (!isIn(*field))
                return false;
            break;
        case QueryCondition::Op::ArrayContains:
            if (!field->isList() || !anyEqual(field->toList(), condition.value))
                return false;
            break;
        }
    }
    return true;
}

bool QueryMatcher::isIn(const Value &field) const
{
    // Values that queries count as equal have equal keys, and a value with a key never equals
    // one without.
    if (const std::optional<QByteArray> key = FieldIndex::key(field))
        return anyEqual(m_inByKey.value(*key), field);
    return anyEqual(m_inWithoutKey, field);
}

} // namespace qv::backend
