#include "livequery.h"

#include "abstractdocumentstore.h"

namespace qv::backend {

LiveQuery::LiveQuery(AbstractDocumentStore *store, quint64 id, DocumentQuery query)
    : m_store(store)
    , m_id(id)
    , m_query(std::move(query))
{}

LiveQuery::~LiveQuery()
{
    if (m_store)
        m_store->detach(this);
}

bool LiveQuery::isActive() const
{
    return m_store && m_store->isActive(this);
}

} // namespace qv::backend
