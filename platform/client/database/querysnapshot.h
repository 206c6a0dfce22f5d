#pragma once

#include "documentsnapshot.h"

#include <QList>

namespace qv::client {

/// The result of a query at one moment: the matching documents in the database's order
/// (ascending document id unless the query asks otherwise).
class QuerySnapshot
{
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<DocumentSnapshot> docs)
        : m_docs(std::move(docs))
    {}

    const QList<DocumentSnapshot> &docs() const { return m_docs; }
    qsizetype size() const { return m_docs.size(); }
    bool isEmpty() const { return m_docs.isEmpty(); }

    friend bool operator==(const QuerySnapshot &, const QuerySnapshot &) = default;

private:
    QList<DocumentSnapshot> m_docs;
};

} // namespace qv::client
