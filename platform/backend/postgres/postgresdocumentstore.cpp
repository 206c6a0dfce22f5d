#include "postgresdocumentstore.h"

#include "postgresconnection.h"
#include "postgresconnectionpool.h"
#include "postgreslistener.h"
#include "postgresschema.h"
#include "postgrestransaction.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <backend/database/documentpath.h>
#include <backend/database/fieldindex.h>
#include <backend/database/querymatcher.h>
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

// A whole write is these two statements in one transaction: the first takes the document's
// row lock, so the second sees the field rows of every write before it.
const char *const upsertSql = "INSERT INTO documents (collection, id, data) VALUES ($1, $2, $3)"
                              " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data";
const char *const fieldsSql = R"(
WITH entries AS (
    SELECT DISTINCT e.f COLLATE "C" AS f, e.k, e.v
    FROM unnest($3::text[], $4::smallint[], $5::bytea[]) AS e(f, k, v)),
gone AS (
    DELETE FROM document_fields AS d
    WHERE d.collection = $1 AND d.id = $2
      AND (d.field, d.kind, d.key) NOT IN (SELECT f, k, v FROM entries))
INSERT INTO document_fields (collection, id, field, kind, key)
SELECT $1, $2, e.f, e.k, e.v FROM entries AS e
ON CONFLICT DO NOTHING)";
// Creates a document with its field rows in one statement when there is none yet (a new one
// has no field rows: they go with their document); no row: it exists, and a whole write runs.
const char *const createSql = R"(
WITH created AS (
    INSERT INTO documents (collection, id, data) VALUES ($1, $2, $3)
    ON CONFLICT (collection, id) DO NOTHING
    RETURNING collection, id),
added AS (
    INSERT INTO document_fields (collection, id, field, kind, key)
    SELECT DISTINCT c.collection, c.id, e.f COLLATE "C", e.k, e.v
    FROM created AS c, unnest($4::text[], $5::smallint[], $6::bytea[]) AS e(f, k, v))
SELECT 1 FROM created)";
// A notification carries at most 8000 bytes; an empty one means "anything may have changed".
// Its transaction writes no data, so its commit need not wait for a flush: notifications live
// in memory only and go with a crash of the database anyway.
const char *const notifySql = "SELECT set_config('synchronous_commit', 'off', true),"
                              " pg_notify('quorvel_documents',"
                              " CASE WHEN octet_length($1) > 7000 THEN '' ELSE $1 END)";
const char *const getSql = "SELECT data FROM documents WHERE collection = $1 AND id = $2";
const char *const getManySql =
    "SELECT d.collection, d.id, d.data FROM documents AS d"
    " JOIN unnest($1::text[], $2::text[]) AS w(collection, id)"
    " ON d.collection = w.collection COLLATE \"C\" AND d.id = w.id COLLATE \"C\"";
// Replaces a document's value and field rows only when its value is still $7, all in one
// statement; no row: the document changed or went meanwhile.
const char *const replaceSql = R"(
WITH updated AS (
    UPDATE documents SET data = $3 WHERE collection = $1 AND id = $2 AND data = $7
    RETURNING collection, id),
entries AS (
    SELECT DISTINCT e.f COLLATE "C" AS f, e.k, e.v
    FROM unnest($4::text[], $5::smallint[], $6::bytea[]) AS e(f, k, v)),
gone AS (
    DELETE FROM document_fields AS d USING updated AS u
    WHERE d.collection = u.collection AND d.id = u.id
      AND (d.field, d.kind, d.key) NOT IN (SELECT f, k, v FROM entries)),
added AS (
    INSERT INTO document_fields (collection, id, field, kind, key)
    SELECT u.collection, u.id, e.f, e.k, e.v FROM updated AS u, entries AS e
    ON CONFLICT DO NOTHING)
SELECT 1 FROM updated)";
// A document that other writers keep changing is read and merged again this often.
// Optimistic merges tried before an update takes the document's row lock: under heavy
// contention the lock gives every writer its turn where retries could starve one.
constexpr int optimisticUpdateAttempts = 3;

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

// shape holds one letter per looked-up condition: 'k' compares with one key, 'a' with any of an
// array of keys ("in"). One key keeps the plain comparison, which plans best. The keys of a
// first "in" are each looked up in the index on their own (the fence keeps the planner from
// undoing that): compared all at once, every entry of the field was checked against all of
// them, and a plan made before the tables' statistics joined far worse still. The further
// conditions are checked per candidate, by its id (their fence keeps the planner from joining
// them on a guess of the rows, which compared every candidate with every entry of the field).
QByteArray indexedQuerySql(const QByteArray &shape)
{
    const auto test = [&shape](qsizetype i) {
        const QByteArray n = QByteArray::number(4 + 3 * i);
        return shape[i] == 'a' ? QByteArray(" = ANY($" + n + ')') : QByteArray(" = $" + n);
    };
    QByteArray sql =
        shape[0] == 'a'
            ? QByteArray("SELECT d.id, d.data FROM (SELECT DISTINCT k FROM unnest($4::bytea[])"
                         " AS u(k)) AS w CROSS JOIN LATERAL (SELECT e.collection, e.id FROM"
                         " document_fields AS e WHERE e.collection = $1 AND e.field = $2"
                         " AND e.kind = $3 AND e.key = w.k OFFSET 0) AS f"
                         " JOIN documents AS d ON d.collection = f.collection AND d.id = f.id"
                         " WHERE TRUE")
            : QByteArray("SELECT d.id, d.data FROM document_fields AS f"
                         " JOIN documents AS d ON d.collection = f.collection AND d.id = f.id"
                         " WHERE f.collection = $1 AND f.field = $2 AND f.kind = $3 AND f.key" +
                         test(0));
    for (qsizetype i = 1; i < shape.size(); ++i) {
        sql += " AND EXISTS (SELECT 1 FROM document_fields AS g WHERE g.collection = f.collection"
               " AND g.id = f.id AND g.field = $" +
               QByteArray::number(2 + 3 * i) + " AND g.kind = $" + QByteArray::number(3 + 3 * i) +
               " AND g.key" + test(i) + " OFFSET 0)";
    }
    return sql + " ORDER BY f.id";
}

// The stored bytes of the documents at collections[i]/ids[i] that exist, by path.
QHash<QString, QByteArray> storedByPath(PostgresConnection &connection,
                                        const QList<QString> &collections,
                                        const QList<QString> &ids)
{
    const PostgresResult rows = connection.run(
        "doc_get_many", getManySql, PostgresParams().textArray(collections).textArray(ids));
    QHash<QString, QByteArray> stored;
    for (int row = 0; row < rows.rows(); ++row)
        stored.insert(rows.text(row, 0) + QLatin1Char('/') + rows.text(row, 1), rows.bytes(row, 2));
    return stored;
}

} // namespace

std::unique_ptr<PostgresDocumentStore>
PostgresDocumentStore::open(const QString &connectionString,
                            std::shared_ptr<PostgresConnectionPool> pool)
{
    auto connection = std::make_unique<PostgresConnection>(connectionString);
    PostgresSchema::prepare(*connection);
    return std::unique_ptr<PostgresDocumentStore>(
        new PostgresDocumentStore(connectionString, std::move(connection), std::move(pool)));
}

PostgresDocumentStore::PostgresDocumentStore(QString connectionString,
                                             std::unique_ptr<PostgresConnection> connection,
                                             std::shared_ptr<PostgresConnectionPool> pool)
    : m_connectionString(std::move(connectionString))
    , m_connection(std::move(connection))
    , m_pool(std::move(pool))
    , m_hub(std::make_unique<LiveQueryHub>(
          [this](const DocumentQuery &query) { return runQuery(*m_connection, query); },
          [this](const DocumentQuery &query) {
              checkFailure(Operation::Listen, query.collection());
          }))
{
    // The listener comes back with the server and re-runs everything; until then a live
    // query that cannot run tries again now and then.
    m_hub->retryOn(QStringLiteral("unavailable"), unavailableRetryMs);
    m_notifiedTimer.setSingleShot(true);
    m_notifiedTimer.setInterval(0);
    connect(&m_notifiedTimer, &QTimer::timeout, this, &PostgresDocumentStore::readNotified);
}

PostgresDocumentStore::~PostgresDocumentStore() = default;

template<typename Call>
auto PostgresDocumentStore::onConnection(Call &&call)
{
    if (!m_pool || QThread::currentThread() == thread())
        return call(*m_connection);
    const PostgresConnectionPool::Lease lease = m_pool->acquire();
    return call(*lease);
}

void PostgresDocumentStore::changed(const QString &collection, const QString &id,
                                    const ValueMap *data)
{
    if (QThread::currentThread() != thread())
        return;
    m_hub->documentChanged(collection, id, data);
    noteForFirstRuns(collection, collection + QLatin1Char('/') + id);
}

void PostgresDocumentStore::set(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Set, path);
    onConnection([&](PostgresConnection &connection) {
        write(connection, where.collection(), where.id(), &data);
    });
}

void PostgresDocumentStore::update(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Update, path);
    onConnection([&](PostgresConnection &connection) { updateOn(connection, where, path, data); });
}

void PostgresDocumentStore::updateOn(PostgresConnection &connection, const DocumentPath &where,
                                     const QString &path, const ValueMap &data)
{
    for (int attempt = 1;; ++attempt) {
        // The merge is written only over the document as it was read: after a concurrent
        // write the statement touches nothing and the merge starts again from that write, so
        // no change is lost and no lock is held between the two statements.
        const PostgresResult row = connection.run(
            "doc_get", getSql, PostgresParams().text(where.collection()).text(where.id()));
        if (row.rows() == 0)
            throw DatabaseError::notFound(QStringLiteral("No document to update: %1").arg(path));
        const QByteArray stored = row.bytes(0, 0);
        const ValueMap merged = withFields(decodeDocument(stored, path), data);
        PostgresParams params;
        params.text(where.collection()).text(where.id()).bytes(MessageCodec::encode(Value(merged)));
        addEntries(params, merged);
        params.bytes(stored);
        try {
            if (connection.run("doc_replace", replaceSql, params).rows() > 0) {
                notify(connection, path);
                changed(where.collection(), where.id(), &merged);
                return;
            }
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("aborted"))
                throw;
        }
        if (attempt == optimisticUpdateAttempts)
            break;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            PostgresTransaction transaction(connection);
            const PostgresResult row =
                connection.run("doc_lock",
                               "SELECT data FROM documents WHERE collection = $1 AND id = $2"
                               " FOR UPDATE",
                               PostgresParams().text(where.collection()).text(where.id()));
            if (row.rows() == 0)
                throw DatabaseError::notFound(
                    QStringLiteral("No document to update: %1").arg(path));
            const ValueMap merged = withFields(decodeDocument(row.bytes(0, 0), path), data);
            writeRow(connection, where.collection(), where.id(), merged,
                     MessageCodec::encode(Value(merged)));
            transaction.commit();
            notify(connection, path);
            changed(where.collection(), where.id(), &merged);
            return;
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("aborted") || attempt == writeAttempts)
                throw;
        }
    }
}

void PostgresDocumentStore::remove(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Delete, path);
    onConnection([&](PostgresConnection &connection) {
        write(connection, where.collection(), where.id(), nullptr);
    });
}

StoredDocument PostgresDocumentStore::get(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Get, path);
    const PostgresResult row = onConnection([&](PostgresConnection &connection) {
        return connection.run("doc_get", getSql,
                              PostgresParams().text(where.collection()).text(where.id()));
    });
    StoredDocument document{where.id(), path, false, {}};
    if (row.rows() > 0) {
        document.exists = true;
        document.data = decodeDocument(row.bytes(0, 0), path);
    }
    return document;
}

QueryResult PostgresDocumentStore::getMany(const QStringList &paths)
{
    QList<QString> collections;
    QList<QString> ids;
    collections.reserve(paths.size());
    ids.reserve(paths.size());
    for (const QString &path : paths) {
        const DocumentPath where = DocumentPath::parse(path);
        checkFailure(Operation::Get, path);
        collections.append(where.collection());
        ids.append(where.id());
    }
    if (paths.isEmpty())
        return {};
    const QHash<QString, QByteArray> stored = onConnection(
        [&](PostgresConnection &connection) { return storedByPath(connection, collections, ids); });
    QueryResult documents;
    documents.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        StoredDocument document{ids[i], paths[i], false, {}};
        if (const auto found = stored.constFind(paths[i]); found != stored.constEnd()) {
            document.exists = true;
            document.data = decodeDocument(*found, paths[i]);
        }
        documents.append(std::move(document));
    }
    return documents;
}

QueryResult PostgresDocumentStore::query(const DocumentQuery &query)
{
    query.validate();
    checkFailure(Operation::Query, query.collection());
    return onConnection(
        [&](PostgresConnection &connection) { return runQuery(connection, query); });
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
    if (m_pool)
        return subscribeOnPool(query, std::move(onResult), std::move(onError));
    const quint64 id = m_hub->subscribe(query, std::move(onResult), std::move(onError));
    return std::unique_ptr<LiveQuery>(new LiveQuery(this, id, query));
}

std::unique_ptr<LiveQuery> PostgresDocumentStore::subscribeOnPool(const DocumentQuery &query,
                                                                  LiveQuery::ResultHandler onResult,
                                                                  LiveQuery::ErrorHandler onError)
{
    const quint64 id = m_nextLiveQuery++;
    m_firstRuns.insert(id, {query, std::move(onResult), std::move(onError), m_epoch});
    m_changedDuringRuns[query.collection()];
    auto *watcher = new QFutureWatcher<std::optional<QueryResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        firstRunDone(id, watcher->result());
    });
    // The run holds no part of the store, which may be gone before it ends.
    watcher->setFuture(QtConcurrent::run([pool = m_pool, query]() -> std::optional<QueryResult> {
        try {
            const PostgresConnectionPool::Lease lease = pool->acquire();
            return runQuery(*lease, query);
        } catch (const DatabaseError &) {
            // The hub runs it again and reports or waits out what is wrong.
            return std::nullopt;
        }
    }));
    return std::unique_ptr<LiveQuery>(new LiveQuery(this, id, query));
}

void PostgresDocumentStore::firstRunDone(quint64 liveQuery, std::optional<QueryResult> result)
{
    const auto it = m_firstRuns.find(liveQuery);
    if (it == m_firstRuns.end())
        return;
    FirstRun run = std::move(*it);
    m_firstRuns.erase(it);
    const QString collection = run.query.collection();
    // A result from before a lapse of the listener may lack what it missed: the hub runs it.
    const quint64 hubId =
        result && run.epoch == m_epoch
            ? m_hub->subscribeWith(run.query, std::move(*result), std::move(run.onResult),
                                   std::move(run.onError))
            : m_hub->subscribe(run.query, std::move(run.onResult), std::move(run.onError));
    m_hubIds.insert(liveQuery, hubId);
    // What changed while the run was out may or may not be in its result: read it back.
    const QSet<QString> changed = m_changedDuringRuns.value(collection);
    endFirstRun(collection);
    if (changed.isEmpty())
        return;
    m_notified.unite(changed);
    if (!m_notifiedTimer.isActive())
        m_notifiedTimer.start();
}

void PostgresDocumentStore::endFirstRun(const QString &collection)
{
    for (const FirstRun &run : std::as_const(m_firstRuns)) {
        if (run.query.collection() == collection)
            return;
    }
    m_changedDuringRuns.remove(collection);
}

void PostgresDocumentStore::noteForFirstRuns(const QString &collection, const QString &path)
{
    const auto it = m_changedDuringRuns.find(collection);
    if (it != m_changedDuringRuns.end())
        it->insert(path);
}

void PostgresDocumentStore::everythingChanged()
{
    ++m_epoch;
    m_hub->everythingChanged();
}

void PostgresDocumentStore::write(PostgresConnection &connection, const QString &collection,
                                  const QString &id, const ValueMap *data)
{
    const QByteArray encoded = data ? MessageCodec::encode(Value(*data)) : QByteArray();
    for (int attempt = 1;; ++attempt) {
        try {
            if (data) {
                PostgresParams params;
                params.text(collection).text(id).bytes(encoded);
                addEntries(params, *data);
                if (connection.run("doc_create", createSql, params).rows() == 0) {
                    PostgresTransaction transaction(connection);
                    writeRow(connection, collection, id, *data, encoded);
                    transaction.commit();
                }
            } else {
                // The field rows go with the document.
                connection.run("doc_delete",
                               "DELETE FROM documents WHERE collection = $1 AND id = $2",
                               PostgresParams().text(collection).text(id));
            }
            break;
        } catch (const DatabaseError &error) {
            if (error.code() != QLatin1String("aborted") || attempt == writeAttempts)
                throw;
        }
    }
    notify(connection, collection + QLatin1Char('/') + id);
    changed(collection, id, data);
}

void PostgresDocumentStore::writeRow(PostgresConnection &connection, const QString &collection,
                                     const QString &id, const ValueMap &data,
                                     const QByteArray &encoded)
{
    connection.run("doc_upsert", upsertSql,
                   PostgresParams().text(collection).text(id).bytes(encoded));
    PostgresParams fields;
    fields.text(collection).text(id);
    addEntries(fields, data);
    connection.run("doc_fields", fieldsSql, fields);
}

void PostgresDocumentStore::notify(PostgresConnection &connection, const QString &path)
{
    try {
        connection.run("doc_notify", notifySql, PostgresParams().text(path));
    } catch (const DatabaseError &error) {
        // The write stands; live queries of other processes miss this one change until
        // their next re-read.
        qCWarning(lcPostgresDocuments).noquote()
            << "cannot announce the write of" << path << ":" << error.message();
    }
}

PostgresResult PostgresDocumentStore::candidates(PostgresConnection &connection,
                                                 const DocumentQuery &query, bool *sure)
{
    PostgresParams params;
    params.text(query.collection());
    QByteArray shape;
    // The rows found are exactly the matches when every condition is looked up by keys that
    // only equal values share.
    bool exact = true;
    for (const QueryCondition &condition : query.conditions()) {
        if (shape.size() == maxIndexedConditions) {
            exact = false;
            break;
        }
        std::optional<QList<QByteArray>> keys = FieldIndex::keys(condition);
        if (!keys) {
            exact = false;
            continue;
        }
        exact = exact && FieldIndex::findsExactly(condition);
        params.text(condition.field).integer(qint64(FieldIndex::kindOf(condition.op)));
        if (condition.op == QueryCondition::Op::In) {
            params.bytesArray(*keys);
            shape += 'a';
        } else {
            params.bytes(keys->first());
            shape += 'k';
        }
    }
    if (!shape.isEmpty()) {
        *sure = exact;
        const QByteArray name = "query_" + shape;
        return connection.run(name.constData(), indexedQuerySql(shape).constData(), params);
    }
    *sure = query.conditions().isEmpty();
    if (query.conditions().isEmpty() && query.limit() > 0) {
        params.integer(query.limit());
        return connection.run("query_limit",
                              "SELECT id, data FROM documents WHERE collection = $1 ORDER BY id"
                              " LIMIT $2",
                              params);
    }
    return connection.run(
        "query_all", "SELECT id, data FROM documents WHERE collection = $1 ORDER BY id", params);
}

QueryResult PostgresDocumentStore::runQuery(PostgresConnection &connection,
                                            const DocumentQuery &query)
{
    bool sure = false;
    const PostgresResult rows = candidates(connection, query, &sure);
    QueryResult result;
    const QString prefix = query.collection() + QLatin1Char('/');
    // One matcher for all rows: it groups the values of an "in" condition once, not per row.
    const QueryMatcher matcher(query);
    for (int row = 0; row < rows.rows(); ++row) {
        QString id = rows.text(row, 0);
        QString path = prefix + id;
        ValueMap data = decodeDocument(rows.view(row, 1), path);
        if (!sure && !matcher.matches(data))
            continue;
        result.append({std::move(id), std::move(path), true, std::move(data)});
        if (query.limit() > 0 && result.size() >= query.limit())
            break;
    }
    return result;
}

void PostgresDocumentStore::queryEncoded(const DocumentQuery &query,
                                         const EncodedDocumentHandler &onDocument)
{
    query.validate();
    checkFailure(Operation::Query, query.collection());
    bool sure = false;
    const PostgresResult rows = onConnection(
        [&](PostgresConnection &connection) { return candidates(connection, query, &sure); });
    const QString prefix = query.collection() + QLatin1Char('/');
    const QueryMatcher matcher(query);
    qsizetype found = 0;
    for (int row = 0; row < rows.rows(); ++row) {
        const QByteArrayView id = rows.view(row, 0);
        const QByteArrayView data = rows.view(row, 1);
        // Rows that match for sure need only be readable documents.
        if (sure) {
            if (QString reason; !isDocument(data, &reason))
                throw unreadable(prefix + QString::fromUtf8(id), reason);
        } else if (!matcher.matches(decodeDocument(data, prefix + QString::fromUtf8(id)))) {
            continue;
        }
        onDocument(id, data);
        if (query.limit() > 0 && ++found >= query.limit())
            break;
    }
}

void PostgresDocumentStore::detach(LiveQuery *liveQuery)
{
    if (!m_pool) {
        m_hub->unsubscribe(liveQuery->m_id);
        return;
    }
    const auto run = m_firstRuns.constFind(liveQuery->m_id);
    if (run != m_firstRuns.constEnd()) {
        const QString collection = run->query.collection();
        m_firstRuns.erase(run);
        endFirstRun(collection);
        return;
    }
    m_hub->unsubscribe(m_hubIds.take(liveQuery->m_id));
}

bool PostgresDocumentStore::isActive(const LiveQuery *liveQuery) const
{
    if (!m_pool)
        return m_hub->isActive(liveQuery->m_id);
    return m_firstRuns.contains(liveQuery->m_id) ||
           m_hub->isActive(m_hubIds.value(liveQuery->m_id));
}

void PostgresDocumentStore::notified(const QString &path, int pid)
{
    // This store's own writes reached the hub when they were made.
    if (pid == m_connection->backendPid())
        return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.isEmpty() || slash < 0) {
        everythingChanged();
        return;
    }
    const QString collection = path.left(slash);
    noteForFirstRuns(collection, path);
    if (!m_hub->watches(collection))
        return;
    m_notified.insert(path);
    if (!m_notifiedTimer.isActive())
        m_notifiedTimer.start();
}

void PostgresDocumentStore::readNotified()
{
    const QSet<QString> paths = std::exchange(m_notified, {});
    QList<QString> collections;
    QList<QString> ids;
    for (const QString &path : paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        collections.append(path.left(slash));
        ids.append(path.mid(slash + 1));
    }
    QHash<QString, QByteArray> stored;
    try {
        stored = storedByPath(*m_connection, collections, ids);
    } catch (const DatabaseError &error) {
        // The runs of the results concerned report or wait out what is wrong.
        qCWarning(lcPostgresDocuments) << "cannot read changed documents:" << error.message();
        for (const QString &collection : std::as_const(collections))
            m_hub->collectionChanged(collection);
        return;
    }
    for (qsizetype i = 0; i < collections.size(); ++i) {
        const auto found = stored.constFind(collections[i] + QLatin1Char('/') + ids[i]);
        if (found == stored.constEnd()) {
            m_hub->documentChanged(collections[i], ids[i], nullptr);
            continue;
        }
        const std::optional<Value> value = MessageCodec::decode(*found);
        if (value && value->isMap())
            m_hub->documentChanged(collections[i], ids[i], &value->toMap());
        else
            m_hub->collectionChanged(collections[i]);
    }
}

} // namespace qv::backend
