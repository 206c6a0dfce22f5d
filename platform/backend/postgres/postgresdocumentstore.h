#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <backend/database/abstractdocumentstore.h>
#include <map>
#include <memory>
#include <optional>

namespace qv::backend {

class PostgresConnection;
class PostgresListener;
class PostgresParams;

/// The document database in PostgreSQL: one row per document with its encoded value (the
/// standard message codec) and one row per indexed field value, so that queries read only
/// their candidates.
///
/// Whole writes and deletes are single statements; a partial update reads, merges and writes
/// in one transaction that holds the document's row lock, so no concurrent write is lost.
/// Every write notifies its path in its own transaction, and live queries listen for those
/// notifications (see PostgresListener): a change by any process reaches them when it commits.
/// A change re-runs only the live queries of its collection that it can alter: those that
/// returned the document, or that the document now matches. Calls as AbstractDocumentStore.
class PostgresDocumentStore : public AbstractDocumentStore
{
    Q_OBJECT
public:
    /// Connects to the database and creates or checks its schema (see PostgresSchema). Throws
    /// DatabaseError: "unavailable", "failed-precondition" or "data-loss".
    static std::unique_ptr<PostgresDocumentStore> open(const QString &connectionString);
    ~PostgresDocumentStore() override;

    void set(const QString &path, const ValueMap &data) override;
    void update(const QString &path, const ValueMap &data) override;
    void remove(const QString &path) override;
    StoredDocument get(const QString &path) override;
    QueryResult query(const DocumentQuery &query) override;
    std::unique_ptr<LiveQuery> subscribe(const DocumentQuery &query,
                                         LiveQuery::ResultHandler onResult,
                                         LiveQuery::ErrorHandler onError) override;

    /// For tests: the listener of the live queries, once one runs.
    PostgresListener *listener() const { return m_listener.get(); }

private:
    struct Subscription
    {
        LiveQuery::ResultHandler onResult;
        LiveQuery::ErrorHandler onError;
        std::optional<QueryResult> lastResult;
        QSet<QString> lastIds;
        bool pending = true;
    };

    PostgresDocumentStore(QString connectionString, std::unique_ptr<PostgresConnection> connection);

    void write(const QString &collection, const QString &id, const ValueMap *data);
    void writeRow(const QString &collection, const QString &id, const ValueMap &data,
                  const char *name);
    QueryResult runQuery(const DocumentQuery &query);
    QueryResult readRows(const DocumentQuery &query, const char *name, const char *sql,
                         const PostgresParams &params, bool checkEach);
    void detach(LiveQuery *liveQuery) override;
    bool isActive(const LiveQuery *liveQuery) const override;

    void changed(const QString &collection, const QString &id);
    void notified(const QString &path, int pid);
    void everythingChanged();
    void refresh();
    void scheduleRefresh();
    /// Whether a change of the documents ids can alter the query's result; current caches
    /// the documents read for this.
    bool affected(const DocumentQuery &query, const Subscription &subscription,
                  const QSet<QString> &ids, QHash<QString, std::optional<ValueMap>> &current);
    void evaluate(LiveQuery *liveQuery);

    QString m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
    std::unique_ptr<PostgresListener> m_listener;
    std::map<LiveQuery *, Subscription> m_subscriptions;
    /// Changed documents by collection since the last refresh; an empty set: any document.
    QHash<QString, QSet<QString>> m_changes;
    bool m_allChanged = false;
    QTimer m_refreshTimer;
    QTimer m_retryTimer;
};

} // namespace qv::backend
