#include "livequery.h"

#include "abstractdocumentstore.h"

namespace qv::backend {

LiveQuery::LiveQuery(AbstractDocumentStore *store, DocumentQuery query, ResultHandler onResult,
                     ErrorHandler onError)
    : m_store(store)
    , m_query(std::move(query))
    , m_onResult(std::move(onResult))
    , m_onError(std::move(onError))
{}

LiveQuery::~LiveQuery()
{
    if (m_store)
        m_store->detach(this);
}

} // namespace qv::backend
