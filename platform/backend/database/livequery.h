#pragma once

#include "documentquery.h"
#include "livequeryhub.h"

#include <QObject>
#include <QPointer>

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
    using ResultHandler = LiveQueryHub::ResultHandler;
    using ErrorHandler = LiveQueryHub::ErrorHandler;

    ~LiveQuery() override;

    const DocumentQuery &query() const { return m_query; }
    /// False once an error ended the live query or the store went away.
    bool isActive() const;

private:
    friend class DocumentStore;
    friend class PostgresDocumentStore;
    LiveQuery(AbstractDocumentStore *store, quint64 id, DocumentQuery query);

    QPointer<AbstractDocumentStore> m_store;
    quint64 m_id;
    DocumentQuery m_query;
};

} // namespace qv::backend
