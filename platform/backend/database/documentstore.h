#pragma once

#include "abstractdocumentstore.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <value/value.h>

namespace qv::backend {

class LiveQueryHub;
class SqliteConnection;

/// The embedded document database: collections and subcollections of documents, addressed by
/// slash-separated paths, kept in one SQLite file in WAL mode in the data folder.
///
/// Documents keep their values exactly as given (types, nesting, key order). Several
/// processes may use the same folder at once: every write is its own transaction and waits for
/// the others, so no write is lost, and live queries see the other processes' writes within a
/// poll interval. Every call runs on the thread that owns the store and throws DatabaseError on
/// failure.
class DocumentStore : public AbstractDocumentStore
{
    Q_OBJECT
public:
    /// Opens the database in folder, creating the folder and the file when they do not exist.
    /// An existing file is checked first and, when it is damaged or cannot be read, left
    /// untouched: the call then throws "data-loss" or "unavailable" naming the file.
    static std::unique_ptr<DocumentStore> open(const QString &folder);
    /// The one store of folder in this process: opened on the first request and shared by
    /// every holder, so that test switches set on it reach every user of the folder.
    static std::shared_ptr<DocumentStore> openShared(const QString &folder);
    /// The database file in folder.
    static QString fileName(const QString &folder);

    ~DocumentStore() override;

    void set(const QString &path, const ValueMap &data) override;
    void update(const QString &path, const ValueMap &data) override;
    void remove(const QString &path) override;
    StoredDocument get(const QString &path) override;
    QueryResult query(const DocumentQuery &query) override;
    void queryEncoded(const DocumentQuery &query,
                      const EncodedDocumentHandler &onDocument) override;
    std::unique_ptr<LiveQuery> subscribe(const DocumentQuery &query,
                                         LiveQuery::ResultHandler onResult,
                                         LiveQuery::ErrorHandler onError) override;

    /// How often the file is checked for other processes' writes while live queries run.
    static constexpr int pollIntervalMs = 100;

private:
    friend class LiveQuery;
    explicit DocumentStore(std::unique_ptr<SqliteConnection> connection);

    /// Takes a row that may match: its id and stored fields, valid during the call only;
    /// returns whether to go on.
    using RowHandler = std::function<bool(QByteArrayView id, QByteArrayView data)>;

    QueryResult runQuery(const DocumentQuery &query);
    /// Passes the rows that may match query to onRow in result order until it stops them.
    /// Before the first row, matching (when given) tells whether every row passed matches
    /// query for sure, so that nobody need check their fields.
    void readRows(const DocumentQuery &query, const RowHandler &onRow, bool *matching = nullptr);
    void scan(const DocumentQuery &query, const RowHandler &onRow);
    /// keys: the condition's index keys.
    void lookUp(const DocumentQuery &query, const QueryCondition &condition,
                const QList<QByteArray> &keys, const RowHandler &onRow);
    /// Writes data to the document, or deletes it when data is null, with its index entries.
    void write(const QString &collection, const QString &id, const ValueMap *data);
    /// Notes in the write's transaction which document it touched, for the other processes;
    /// returns the entry's number.
    qint64 logChange(const QString &collection, const QString &id);
    void passOwnChange(qint64 change);
    void poll();
    void readChanges();
    qint64 dataVersion();
    qint64 lastChange();
    void detach(LiveQuery *liveQuery) override;
    bool isActive(const LiveQuery *liveQuery) const override;

    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<LiveQueryHub> m_hub;
    // Tells this store's entries in the change log from the other processes' ones.
    qint64 m_writer = 0;
    QTimer m_pollTimer;
    qint64 m_dataVersion = 0;
    qint64 m_lastChange = 0;
};

} // namespace qv::backend
