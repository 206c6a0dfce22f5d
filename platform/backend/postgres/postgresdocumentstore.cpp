#include "postgresdocumentstore.h"

#include "postgresconnection.h"
#include "postgreslistener.h"
#include "postgresschema.h"
#include "postgrestransaction.h"

#include <QLoggingCategory>
#include <backend/database/documentpath.h>
#include <backend/database/fieldindex.h>
#include <value/messagecodec.h>

namespace qv::backend {

Q_LOGGING_CATEGORY(lcPostgresDocuments, "quorvel.backend.postgres.documents", QtInfoMsg)

namespace {

// Conditions looked up in the field table by one statement; any further ones are checked on
// the candidates.
constexpr int maxIndexedConditions = 4;
// A lost conflict (a deadlock between writers) is tried again this often.
constexpr int writeAttempts = 5;
// While the database cannot be reached, live queries try again after this pause.
constexpr int unavailableRetryMs = 500;

const char *const writeSql = "SELECT quorvel_write_document($1, $2, $3, $4, $5, $6)";

// The field-table rows of a document: every scalar top-level field, and every scalar element
// of a top-level list, under its canonical key.
void addEntries(PostgresParams &params, const ValueMap &data)
{
    QList<QString> fields;
    QList<qint16> kinds;
    QList<QByteArray> keys;
    const auto add = [&](const QString &field, FieldIndex::Kind kind, const Value &value) {
        if (std::optional<QByteArray> key = FieldIndex::key(value)) {
            fields.append(field);
            kinds.append(qint16(kind));
            keys.append(std::move(*key));
        }
    };
    for (const auto &[field, value] : data) {
        if (value.isList()) {
            for (const Value &element : value.toList())
                add(field, FieldIndex::Kind::Element, element);
        } else {
            add(field, FieldIndex::Kind::Value, value);
        }
    }
    params.textArray(fields).smallintArray(kinds).bytesArray(keys);
}

QByteArray indexedQuerySql(int conditions)
{
    QByteArray sql = "SELECT d.id, d.data FROM document_fields AS f"
                     " JOIN documents AS d ON d.collection = f.collection AND d.id = f.id"
                     " WHERE f.collection = $1 AND f.field = $2 AND f.kind = $3 AND f.key = $4";
    for (int i = 1; i < conditions; ++i) {
        const QByteArray n = QByteArray::number(2 + 3 * i);
        sql += " AND EXISTS (SELECT 1 FROM document_fields AS g WHERE g.collection = f.collection"
               " AND g.id = f.id AND g.field = $" +
               n + " AND g.kind = $" + QByteArray::number(3 + 3 * i) + " AND g.key = $" +
               QByteArray::number(4 + 3 * i) + ")";
    }
    return sql + " ORDER BY f.id";
}

} // namespace

std::unique_ptr<PostgresDocumentStore> PostgresDocumentStore::open(const QString &connectionString)
{
    auto connection = std::make_unique<PostgresConnection>(connectionString);
    PostgresSchema::prepare(*connection);
    return std::unique_ptr<PostgresDocumentStore>(
        new PostgresDocumentStore(connectionString, std::move(connection)));
}

PostgresDocumentStore::PostgresDocumentStore(QString connectionString,
                                             std::unique_ptr<PostgresConnection> connection)
    : m_connectionString(std::move(connectionString))
    , m_connection(std::move(connection))
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &PostgresDocumentStore::refresh);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PostgresDocumentStore::refresh);
}

PostgresDocumentStore::~PostgresDocumentStore()
{
    for (auto &[liveQuery, subscription] : m_subscriptions)
        liveQuery->m_store = nullptr;
}

void PostgresDocumentStore::set(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Set, path);
    write(where.collection(), where.id(), &data);
}

void PostgresDocumentStore::update(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Update, path);
    for (int attempt = 1;; ++attempt) {
        try {
            // The row lock keeps every other writer of the document out between the read
            // and the write, so none of their changes is lost.
            PostgresTransaction transaction(*m_connection);
            const PostgresResult row =
                m_connection->run("doc_lock",
                                  "SELECT data FROM documents WHERE collection = $1 AND id = $2"
                                  " FOR UPDATE",
                                  PostgresParams().text(where.collection()).text(where.id()));
            if (row.rows() == 0)
                throw DatabaseError::notFound(
                    QStringLiteral("No document to update: %1").arg(path));
            ValueMap merged = decodeDocument(row.bytes(0, 0), path);
            for (const auto &[key, value] : data)
                merged.insert(key, value);
            writeRow(where.collection(), where.id(), merged, "doc_write");
            transaction.commit();
            break;
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("aborted") || attempt == writeAttempts)
                throw;
        }
    }
    changed(where.collection(), where.id());
}

void PostgresDocumentStore::remove(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Delete, path);
    write(where.collection(), where.id(), nullptr);
}

StoredDocument PostgresDocumentStore::get(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Get, path);
    const PostgresResult row =
        m_connection->run("doc_get", "SELECT data FROM documents WHERE collection = $1 AND id = $2",
                          PostgresParams().text(where.collection()).text(where.id()));
    StoredDocument document{where.id(), path, false, {}};
    if (row.rows() > 0) {
        document.exists = true;
        document.data = decodeDocument(row.bytes(0, 0), path);
    }
    return document;
}

QueryResult PostgresDocumentStore::query(const DocumentQuery &query)
{
    query.validate();
    checkFailure(Operation::Query, query.collection());
    return runQuery(query);
}

std::unique_ptr<LiveQuery> PostgresDocumentStore::subscribe(const DocumentQuery &query,
                                                            LiveQuery::ResultHandler onResult,
                                                            LiveQuery::ErrorHandler onError)
{
    query.validate();
    if (!m_listener) {
        // Listening starts before the first evaluation, so no change can fall between them.
        m_listener = std::make_unique<PostgresListener>(m_connectionString);
        connect(m_listener.get(), &PostgresListener::documentChanged, this,
                &PostgresDocumentStore::notified);
        connect(m_listener.get(), &PostgresListener::resumed, this,
                &PostgresDocumentStore::everythingChanged);
    }
    std::unique_ptr<LiveQuery> liveQuery(new LiveQuery(this, 0, query));
    Subscription &subscription = m_subscriptions[liveQuery.get()];
    subscription.onResult = std::move(onResult);
    subscription.onError = std::move(onError);
    scheduleRefresh();
    return liveQuery;
}

void PostgresDocumentStore::write(const QString &collection, const QString &id,
                                  const ValueMap *data)
{
    for (int attempt = 1;; ++attempt) {
        try {
            if (data) {
                writeRow(collection, id, *data, "doc_set");
            } else {
                m_connection->run("doc_delete",
                                  "SELECT quorvel_write_document($1, $2, NULL, NULL, NULL, NULL)",
                                  PostgresParams().text(collection).text(id));
            }
            break;
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("aborted") || attempt == writeAttempts)
                throw;
        }
    }
    changed(collection, id);
}

void PostgresDocumentStore::writeRow(const QString &collection, const QString &id,
                                     const ValueMap &data, const char *name)
{
    PostgresParams params;
    params.text(collection).text(id).bytes(MessageCodec::encode(Value(data)));
    addEntries(params, data);
    m_connection->run(name, writeSql, params);
}

QueryResult PostgresDocumentStore::runQuery(const DocumentQuery &query)
{
    PostgresParams params;
    params.text(query.collection());
    int indexed = 0;
    for (const QueryCondition &condition : query.conditions()) {
        if (indexed == maxIndexedConditions)
            break;
        if (std::optional<QByteArray> key = FieldIndex::key(condition.value)) {
            params.text(condition.field)
                .integer(qint64(FieldIndex::kindOf(condition.op)))
                .bytes(*key);
            ++indexed;
        }
    }
    if (indexed > 0) {
        static const QByteArray names[maxIndexedConditions] = {"query_1", "query_2", "query_3",
                                                               "query_4"};
        static const QByteArray sql[maxIndexedConditions] = {
            indexedQuerySql(1), indexedQuerySql(2), indexedQuerySql(3), indexedQuerySql(4)};
        return readRows(query, names[indexed - 1].constData(), sql[indexed - 1].constData(), params,
                        true);
    }
    if (query.conditions().isEmpty() && query.limit() > 0) {
        params.integer(query.limit());
        return readRows(query, "query_limit",
                        "SELECT id, data FROM documents WHERE collection = $1 ORDER BY id"
                        " LIMIT $2",
                        params, false);
    }
    return readRows(query, "query_all",
                    "SELECT id, data FROM documents WHERE collection = $1 ORDER BY id", params,
                    !query.conditions().isEmpty());
}

QueryResult PostgresDocumentStore::readRows(const DocumentQuery &query, const char *name,
                                            const char *sql, const PostgresParams &params,
                                            bool checkEach)
{
    const PostgresResult rows = m_connection->run(name, sql, params);
    QueryResult result;
    const QString prefix = query.collection() + QLatin1Char('/');
    for (int row = 0; row < rows.rows(); ++row) {
        QString id = rows.text(row, 0);
        QString path = prefix + id;
        ValueMap data = decodeDocument(rows.bytes(row, 1), path);
        if (checkEach && !query.matches(data))
            continue;
        result.append({std::move(id), std::move(path), true, std::move(data)});
        if (query.limit() > 0 && result.size() >= query.limit())
            break;
    }
    return result;
}

void PostgresDocumentStore::detach(LiveQuery *liveQuery)
{
    m_subscriptions.erase(liveQuery);
    liveQuery->m_store = nullptr;
}

bool PostgresDocumentStore::isActive(const LiveQuery *liveQuery) const
{
    return m_subscriptions.count(const_cast<LiveQuery *>(liveQuery)) > 0;
}

void PostgresDocumentStore::changed(const QString &collection, const QString &id)
{
    if (m_subscriptions.empty())
        return;
    auto it = m_changes.find(collection);
    if (it == m_changes.end())
        m_changes.insert(collection, {id});
    else if (!it->isEmpty())
        it->insert(id);
    scheduleRefresh();
}

void PostgresDocumentStore::notified(const QString &path, int pid)
{
    // This store's own writes were taken note of when they were made.
    if (pid == m_connection->backendPid())
        return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.isEmpty() || slash < 0) {
        everythingChanged();
        return;
    }
    changed(path.left(slash), path.mid(slash + 1));
}

void PostgresDocumentStore::scheduleRefresh()
{
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void PostgresDocumentStore::everythingChanged()
{
    m_allChanged = true;
    scheduleRefresh();
}

void PostgresDocumentStore::refresh()
{
    const bool all = std::exchange(m_allChanged, false);
    const QHash<QString, QSet<QString>> changes = std::exchange(m_changes, {});
    // Handlers may subscribe or unsubscribe, so walk a guarded copy.
    QList<QPointer<LiveQuery>> liveQueries;
    for (const auto &[liveQuery, subscription] : m_subscriptions)
        liveQueries.append(liveQuery);
    QHash<QString, std::optional<ValueMap>> current;
    const QPointer<PostgresDocumentStore> self = this;
    for (const QPointer<LiveQuery> &liveQuery : std::as_const(liveQueries)) {
        if (!self)
            return;
        if (!liveQuery)
            continue;
        const auto it = m_subscriptions.find(liveQuery.data());
        if (it == m_subscriptions.end())
            continue;
        const QString &collection = liveQuery->query().collection();
        const auto changed = changes.constFind(collection);
        if (it->second.pending || all ||
            (changed != changes.constEnd() &&
             (changed->isEmpty() || affected(liveQuery->query(), it->second, *changed, current))))
            evaluate(liveQuery);
    }
}

bool PostgresDocumentStore::affected(const DocumentQuery &query, const Subscription &subscription,
                                     const QSet<QString> &ids,
                                     QHash<QString, std::optional<ValueMap>> &current)
{
    for (const QString &id : ids) {
        if (subscription.lastIds.contains(id))
            return true;
        const QString path = query.collection() + QLatin1Char('/') + id;
        auto it = current.find(path);
        if (it == current.end()) {
            std::optional<ValueMap> data;
            try {
                StoredDocument document = get(path);
                if (document.exists)
                    data = std::move(document.data);
            } catch (const DatabaseError &) {
                // The query's own evaluation reports what is wrong.
                return true;
            }
            it = current.insert(path, std::move(data));
        }
        if (*it && query.matches(**it))
            return true;
    }
    return false;
}

void PostgresDocumentStore::evaluate(LiveQuery *liveQuery)
{
    const auto it = m_subscriptions.find(liveQuery);
    if (it == m_subscriptions.end())
        return;
    Subscription &subscription = it->second;
    subscription.pending = false;
    QueryResult result;
    try {
        checkFailure(Operation::Listen, liveQuery->query().collection());
        result = runQuery(liveQuery->query());
    } catch (const DatabaseError &error) {
        if (error.code() == QLatin1String("unavailable")) {
            // The listener comes back with the server and re-runs everything; until then
            // this query tries again now and then.
            qCWarning(lcPostgresDocuments)
                << "live query waits for the database:" << error.message();
            subscription.pending = true;
            if (!m_retryTimer.isActive())
                m_retryTimer.start(unavailableRetryMs);
            return;
        }
        qCWarning(lcPostgresDocuments)
            << "live query on" << liveQuery->query().collection() << "failed:" << error.message();
        const LiveQuery::ErrorHandler onError = subscription.onError;
        detach(liveQuery);
        if (onError)
            onError(error);
        return;
    }
    if (subscription.lastResult && *subscription.lastResult == result)
        return;
    subscription.lastIds.clear();
    for (const StoredDocument &document : std::as_const(result))
        subscription.lastIds.insert(document.id);
    subscription.lastResult = result;
    const LiveQuery::ResultHandler onResult = subscription.onResult;
    if (onResult)
        onResult(result);
}

} // namespace qv::backend
