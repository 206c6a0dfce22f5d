#pragma once

#include "documentquery.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <value/value.h>

namespace qv::backend {

/// Checks documents against the conditions of one query, as DocumentQuery::matches() does.
///
/// An "in" condition's values are grouped by their index key once, so that a document is
/// compared only with the values that may equal it rather than with every value; a query over
/// the records of many cases is checked in time linear in the documents read. The matcher
/// refers to the query, which must outlive it.
class QueryMatcher
{
public:
    explicit QueryMatcher(const DocumentQuery &query);

    bool matches(const ValueMap &data) const;

private:
    bool isIn(const Value &field) const;

    const DocumentQuery &m_query;
    /// The values of the "in" condition by index key; lists and maps, which have none, apart.
    QHash<QByteArray, QList<Value>> m_inByKey;
    QList<Value> m_inWithoutKey;
};

} // namespace qv::backend
