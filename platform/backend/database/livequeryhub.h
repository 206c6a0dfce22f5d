#pragma once

#include "databaseerror.h"
#include "documentquery.h"
#include "storeddocument.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <value/value.h>

namespace qv::backend {

/// The live queries of one document store, whatever keeps its documents.
///
/// Identical queries share one result. The store reports each committed change of a document
/// (its fields now, or none when it is gone); the hub then touches only the results of that
/// collection's queries whose conditions the old or the new document meets, updates them in
/// place without running the query again, and schedules a delivery. Only a result that a
/// change cannot update from the document alone (a limited result losing a document, a
/// change whose documents are unknown) is run again through the store's runner.
///
/// Deliveries come from the event loop, never from within a call: a new subscriber's first
/// result (or error), then the result of each event-loop turn in which it changed. An error
/// ends every subscriber of that result. Handlers may subscribe, unsubscribe, write to the
/// store or destroy the hub.
class LiveQueryHub : public QObject
{
    Q_OBJECT
public:
    using ResultHandler = std::function<void(const QueryResult &result)>;
    using ErrorHandler = std::function<void(const DatabaseError &error)>;
    /// Runs a query against the store now, with its results in ascending id order (code point
    /// order, which is the byte order of UTF-8 ids); throws DatabaseError.
    using Runner = std::function<QueryResult(const DocumentQuery &query)>;
    /// Called before a result is delivered; throws DatabaseError to end its subscribers.
    using Check = std::function<void(const DocumentQuery &query)>;

    explicit LiveQueryHub(Runner runner, Check check = {}, QObject *parent = nullptr);
    ~LiveQueryHub() override;

    /// Adds a subscriber and returns its id (never 0). The query must be valid.
    quint64 subscribe(const DocumentQuery &query, ResultHandler onResult, ErrorHandler onError);
    /// As subscribe(), for a store that ran the query itself elsewhere: result is its result
    /// as of now, which a new shared result starts from without a run (a result already
    /// kept stays as it is).
    quint64 subscribeWith(const DocumentQuery &query, QueryResult result, ResultHandler onResult,
                          ErrorHandler onError);
    /// Removes a subscriber; unknown ids are ignored. A result without subscribers goes.
    void unsubscribe(quint64 subscriber);
    /// False once an error ended the subscriber or it was removed.
    bool isActive(quint64 subscriber) const;

    bool isEmpty() const { return m_subscribers.isEmpty(); }
    /// Whether any live query reads collection, so that a store can skip reading changes.
    bool watches(const QString &collection) const;
    /// How many distinct results are kept.
    qsizetype resultCount() const { return m_views.size(); }

    /// A failed run with this error code ends no subscriber: the result is run again after
    /// delayMs, until it succeeds (for a database that is briefly out of reach).
    void retryOn(const QString &code, int delayMs);

    /// A committed change: the document collection/id now holds data, or is gone (null).
    void documentChanged(const QString &collection, const QString &id, const ValueMap *data);
    /// Changes whose documents are unknown: every result of collection is run again.
    void collectionChanged(const QString &collection);
    /// As collectionChanged() for every collection.
    void everythingChanged();

private:
    struct View;
    struct Subscriber;

    static QByteArray keyOf(const DocumentQuery &query);
    static bool apply(View &view, const QString &id, const ValueMap *data);
    void scheduleDelivery();
    void deliver();
    void dropView(const QByteArray &key);

    Runner m_runner;
    Check m_check;
    QHash<QByteArray, std::shared_ptr<View>> m_views;
    QHash<QString, QList<View *>> m_viewsByCollection;
    QHash<quint64, std::shared_ptr<Subscriber>> m_subscribers;
    quint64 m_nextSubscriber = 1;
    QTimer m_deliveryTimer;
    QString m_retryCode;
    QTimer m_retryTimer;
};

} // namespace qv::backend
