#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>
#include <backend/database/abstractdocumentstore.h>
#include <backend/database/livequeryhub.h>
#include <memory>

namespace qv::backend {

class PostgresConnection;
class PostgresConnectionPool;
class PostgresListener;
class PostgresParams;
class PostgresResult;
class DocumentPath;

/// The document database in PostgreSQL: one row per document with its encoded value (the
/// standard message codec) and one row per indexed field value, so that queries read only
/// their candidates.
///
/// A whole write is one transaction that takes the document's row lock first, a delete one
/// statement; a partial update writes its merge only over the document as it read it, or
/// else merges in a transaction that holds the row lock, so no concurrent write is lost.
/// Every write notifies its path right after it committed, in a statement of its own, and
/// live queries listen for those notifications (see PostgresListener): a change by any process
/// reaches them once it committed. (PostgreSQL makes the commits of notifying transactions
/// take turns, flushes included, so a notification inside the write would serialise every
/// writer of the database; the price is that a process that dies between its commit and its
/// notification leaves other processes' live queries without that change until they re-read.)
/// Live queries share results through a LiveQueryHub: this store's own writes update them from
/// the written document, another process's from the document read back once per batch of
/// notifications, so a change runs no query again. Calls as AbstractDocumentStore.
///
/// A store opened with a connection pool serves any thread: a call from another thread than
/// the store's borrows a connection of the pool, and its write reaches the live queries as
/// another process's does, through its notification (the pool's connections are not the
/// store's own, so nothing is heard twice). Such a store also runs a new live query's first
/// evaluation on a borrowed connection, off the store's thread, and hands the result to the
/// hub when it is back; the changes heard meanwhile in its collection are read back after it.
class PostgresDocumentStore : public AbstractDocumentStore
{
    Q_OBJECT
public:
    /// Connects to the database and creates or checks its schema (see PostgresSchema). Throws
    /// DatabaseError: "unavailable", "failed-precondition" or "data-loss".
    /// With a pool, the store serves any thread (see servesAnyThread()).
    static std::unique_ptr<PostgresDocumentStore>
    open(const QString &connectionString, std::shared_ptr<PostgresConnectionPool> pool = {});
    ~PostgresDocumentStore() override;

    bool servesAnyThread() const override { return m_pool != nullptr; }

    void set(const QString &path, const ValueMap &data) override;
    void update(const QString &path, const ValueMap &data) override;
    void remove(const QString &path) override;
    StoredDocument get(const QString &path) override;
    QueryResult getMany(const QStringList &paths) override;
    QueryResult query(const DocumentQuery &query) override;
    void queryEncoded(const DocumentQuery &query,
                      const EncodedDocumentHandler &onDocument) override;
    std::unique_ptr<LiveQuery> subscribe(const DocumentQuery &query,
                                         LiveQuery::ResultHandler onResult,
                                         LiveQuery::ErrorHandler onError) override;

    /// For tests: the listener of the live queries, once one runs.
    PostgresListener *listener() const { return m_listener.get(); }

private:
    PostgresDocumentStore(QString connectionString, std::unique_ptr<PostgresConnection> connection,
                          std::shared_ptr<PostgresConnectionPool> pool);

    /// Runs call with the connection for the calling thread: the store's own on its thread,
    /// a borrowed one of the pool on any other.
    template<typename Call>
    auto onConnection(Call &&call);
    /// Tells the live queries of a write made on the store's thread; the others they hear.
    void changed(const QString &collection, const QString &id, const ValueMap *data);

    void updateOn(PostgresConnection &connection, const DocumentPath &where, const QString &path,
                  const ValueMap &data);
    void write(PostgresConnection &connection, const QString &collection, const QString &id,
               const ValueMap *data);
    /// The two statements of a whole write of data, encoded as encoded, inside the caller's
    /// transaction.
    static void writeRow(PostgresConnection &connection, const QString &collection,
                         const QString &id, const ValueMap &data, const QByteArray &encoded);
    /// Tells every listening process of a committed write to path.
    static void notify(PostgresConnection &connection, const QString &path);
    static QueryResult runQuery(PostgresConnection &connection, const DocumentQuery &query);
    /// The candidate rows (id, data) of query in id order, none past its limit when the
    /// statement applies it; *sure tells whether every one matches, which otherwise is for
    /// the caller to check.
    static PostgresResult candidates(PostgresConnection &connection, const DocumentQuery &query,
                                     bool *sure);
    void detach(LiveQuery *liveQuery) override;
    bool isActive(const LiveQuery *liveQuery) const override;

    /// A first evaluation on the pool, not back yet.
    struct FirstRun
    {
        DocumentQuery query;
        LiveQuery::ResultHandler onResult;
        LiveQuery::ErrorHandler onError;
        quint64 epoch = 0;
    };
    std::unique_ptr<LiveQuery> subscribeOnPool(const DocumentQuery &query,
                                               LiveQuery::ResultHandler onResult,
                                               LiveQuery::ErrorHandler onError);
    void firstRunDone(quint64 liveQuery, std::optional<QueryResult> result);
    /// Forgets the changes noted for the first runs of collection once none is out.
    void endFirstRun(const QString &collection);
    /// Notes a change for the first runs of its collection that are out.
    void noteForFirstRuns(const QString &collection, const QString &path);
    /// Anything may have changed: results being made now may be stale already.
    void everythingChanged();

    void notified(const QString &path, int pid);
    /// Reads back the documents that other processes changed and hands them to the hub.
    void readNotified();

    QString m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
    std::shared_ptr<PostgresConnectionPool> m_pool;
    std::unique_ptr<LiveQueryHub> m_hub;
    std::unique_ptr<PostgresListener> m_listener;
    /// Paths other processes changed since the last read-back, in watched collections.
    QSet<QString> m_notified;
    QTimer m_notifiedTimer;
    // Live queries of a store with a pool: their ids here and in the hub (none while the first
    // run is out), the first runs out, and the paths changed since the first of them began.
    quint64 m_nextLiveQuery = 1;
    QHash<quint64, quint64> m_hubIds;
    QHash<quint64, FirstRun> m_firstRuns;
    QHash<QString, QSet<QString>> m_changedDuringRuns;
    quint64 m_epoch = 0;
};

} // namespace qv::backend
