#include "livequery.h"

#include "documentstore.h"

namespace qv::backend {

LiveQuery::LiveQuery(DocumentStore *store, DocumentQuery query, ResultHandler onResult,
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
