#pragma once

#include <QSet>
#include <QString>
#include <QTimer>
#include <backend/database/abstractdocumentstore.h>
#include <backend/database/livequeryhub.h>
#include <memory>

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
/// Live queries share results through a LiveQueryHub: this store's own writes update them from
/// the written document, another process's from the document read back once per batch of
/// notifications, so a change runs no query again. Calls as AbstractDocumentStore.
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
    QueryResult getMany(const QStringList &paths) override;
    QueryResult query(const DocumentQuery &query) override;
    std::unique_ptr<LiveQuery> subscribe(const DocumentQuery &query,
                                         LiveQuery::ResultHandler onResult,
                                         LiveQuery::ErrorHandler onError) override;

    /// For tests: the listener of the live queries, once one runs.
    PostgresListener *listener() const { return m_listener.get(); }

private:
    PostgresDocumentStore(QString connectionString, std::unique_ptr<PostgresConnection> connection);

    void write(const QString &collection, const QString &id, const ValueMap *data);
    void writeRow(const QString &collection, const QString &id, const ValueMap &data,
                  const char *name);
    QueryResult runQuery(const DocumentQuery &query);
    QueryResult readRows(const DocumentQuery &query, const char *name, const char *sql,
                         const PostgresParams &params, bool checkEach);
    void detach(LiveQuery *liveQuery) override;
    bool isActive(const LiveQuery *liveQuery) const override;

    void notified(const QString &path, int pid);
    /// Reads back the documents that other processes changed and hands them to the hub.
    void readNotified();

    QString m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
    std::unique_ptr<LiveQueryHub> m_hub;
    std::unique_ptr<PostgresListener> m_listener;
    /// Paths other processes changed since the last read-back, in watched collections.
    QSet<QString> m_notified;
    QTimer m_notifiedTimer;
};

} // namespace qv::backend
