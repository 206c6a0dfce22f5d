#pragma once

#include "databaseerror.h"
#include "documentquery.h"
#include "storeddocument.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace qv::backend {

class AbstractDocumentStore;
class DocumentStore;
class PostgresDocumentStore;

/// A subscriber's hold on a live query of a document store; destroying it unsubscribes.
///
/// The first result arrives from the event loop soon after subscribing, never from within the
/// subscribe call; after that a new result arrives whenever a change, in this process or in
/// another one using the same data, alters the result: which documents match, their
/// order or any returned document's fields. A failed evaluation delivers the error and ends the
/// live query.
class LiveQuery : public QObject
{
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const QueryResult &result)>;
    using ErrorHandler = std::function<void(const DatabaseError &error)>;

    ~LiveQuery() override;

    const DocumentQuery &query() const { return m_query; }
    /// False once an error ended the live query or the store went away.
    bool isActive() const { return m_active && m_store; }

private:
    friend class DocumentStore;
    friend class PostgresDocumentStore;
    LiveQuery(AbstractDocumentStore *store, DocumentQuery query, ResultHandler onResult,
              ErrorHandler onError);

    QPointer<AbstractDocumentStore> m_store;
    DocumentQuery m_query;
    ResultHandler m_onResult;
    ErrorHandler m_onError;
    std::optional<QueryResult> m_lastResult;
    bool m_pending = true;
    bool m_active = true;
};

} // namespace qv::backend
