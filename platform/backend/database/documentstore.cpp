#include "documentstore.h"

#include "documentid.h"
#include "documentpath.h"
#include "fieldindex.h"
#include "querymatcher.h"
#include "sqliteconnection_p.h"
#include "sqlitetransaction_p.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <algorithm>
#include <value/messagecodec.h>

namespace qv::backend {

Q_LOGGING_CATEGORY(lcDatabase, "quorvel.backend.database", QtInfoMsg)

namespace {

constexpr int busyTimeoutMs = 10000;

const char *const schemaSql = "CREATE TABLE IF NOT EXISTS documents ("
                              " collection TEXT NOT NULL,"
                              " id TEXT NOT NULL,"
                              " data BLOB NOT NULL,"
                              " PRIMARY KEY (collection, id)) WITHOUT ROWID";

// Refuses an existing file that SQLite cannot read or that fails its own consistency check,
// before anything is written to it.
void checkExistingFile(SqliteConnection &connection, const QString &fileName)
{
    QString problem;
    try {
        SqliteStatement check(connection.handle(), "PRAGMA quick_check");
        problem = check.step() ? check.textColumn(0) : QStringLiteral("no check result");
    } catch (const DatabaseError &error) {
        if (error.code() != QLatin1String("data-loss"))
            throw DatabaseError(error.code(),
                                QStringLiteral("The database file %1 cannot be read: %2")
                                    .arg(fileName, error.message()));
        problem = error.message();
    }
    if (problem != QLatin1String("ok"))
        throw DatabaseError(
            QStringLiteral("data-loss"),
            QStringLiteral("The database file %1 is damaged and was left unchanged: %2")
                .arg(fileName, problem));
}

ValueMap decodeDocument(const QByteArray &bytes, const QString &path)
{
    QString reason;
    const std::optional<Value> value = MessageCodec::decode(bytes, &reason);
    if (!value || !value->isMap())
        throw DatabaseError(
            QStringLiteral("data-loss"),
            QStringLiteral("The stored document %1 cannot be read: %2")
                .arg(path, reason.isEmpty() ? QStringLiteral("not a map") : reason));
    return value->toMap();
}

void checkData(const ValueMap &data)
{
    for (const auto &[key, value] : data) {
        if (key.isEmpty())
            throw DatabaseError::invalidArgument(
                QStringLiteral("Invalid data. Field names must not be empty."));
    }
}

// Values whose query equality is byte equality of their encoding; numbers (1 equals 1.0),
// lists and maps (key order does not count) compare otherwise.
bool encodesExactly(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
    case Value::Type::Bool:
    case Value::Type::String:
    case Value::Type::Bytes:
    case Value::Type::Timestamp:
        return true;
    default:
        return false;
    }
}

// Byte sequences that the stored encoding of every document matching query contains. A
// top-level field is stored as its key followed directly by its value, so an equality needs
// that pair; an array-contains needs the key followed by a list, and the element anywhere.
QList<QByteArray> requiredPatterns(const DocumentQuery &query)
{
    // The encoding of a one-entry map: tag, entry count, then the entry itself.
    const auto entry = [](const QString &key, const Value &value) {
        return MessageCodec::encode(Value(ValueMap{{key, value}})).mid(2);
    };
    QList<QByteArray> patterns;
    for (const QueryCondition &condition : query.conditions()) {
        if (!encodesExactly(condition.value))
            continue;
        if (condition.op == QueryCondition::Op::Equal) {
            patterns.append(entry(condition.field, condition.value));
        } else {
            // Without the trailing element count of the empty list.
            patterns.append(entry(condition.field, Value(ValueList{})).chopped(1));
            patterns.append(MessageCodec::encode(condition.value));
        }
    }
    return patterns;
}

} // namespace

QString DocumentStore::fileName(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("database.sqlite"));
}

std::unique_ptr<DocumentStore> DocumentStore::open(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw DatabaseError(
            QStringLiteral("unavailable"),
            QStringLiteral("The data folder \"%1\" cannot be created.").arg(folder));
    const QString file = fileName(folder);
    const bool exists = QFileInfo::exists(file);
    auto connection = std::make_unique<SqliteConnection>(file, !exists);
    connection->setBusyTimeout(busyTimeoutMs);
    if (exists)
        checkExistingFile(*connection, file);
    {
        SqliteStatement journal(connection->handle(), "PRAGMA journal_mode=WAL");
        if (!journal.step() || journal.textColumn(0) != QLatin1String("wal"))
            throw DatabaseError(
                QStringLiteral("unavailable"),
                QStringLiteral("The database file %1 cannot be switched to WAL mode.").arg(file));
    }
    connection->exec("PRAGMA synchronous=NORMAL");
    // The tables and the index come with the version number, in one transaction, so a file
    // that has the number needs no write lock here.
    if (!FieldIndex::isBuilt(*connection)) {
        // Another process may be doing the same at the same time: the write lock makes one
        // of them build a missing index and the other find it built.
        SqliteTransaction transaction(*connection);
        connection->exec(schemaSql);
        FieldIndex::prepare(*connection, file);
        transaction.commit();
    }
    qCDebug(lcDatabase) << "opened" << file;
    return std::unique_ptr<DocumentStore>(new DocumentStore(std::move(connection)));
}

std::shared_ptr<DocumentStore> DocumentStore::openShared(const QString &folder)
{
    static QHash<QString, std::weak_ptr<DocumentStore>> stores;
    const QString key = QFileInfo(folder).absoluteFilePath();
    if (std::shared_ptr<DocumentStore> store = stores.value(key).lock())
        return store;
    std::shared_ptr<DocumentStore> store = open(folder);
    stores.insert(key, store);
    return store;
}

DocumentStore::DocumentStore(std::unique_ptr<SqliteConnection> connection)
    : m_connection(std::move(connection))
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &DocumentStore::refresh);
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &DocumentStore::poll);
    m_dataVersion = dataVersion();
}

DocumentStore::~DocumentStore()
{
    for (LiveQuery *liveQuery : std::as_const(m_liveQueries))
        liveQuery->m_store = nullptr;
}

QString DocumentStore::newId()
{
    return DocumentId::generate();
}

void DocumentStore::set(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Set, path);
    write(where.collection(), where.id(), &data);
}

void DocumentStore::update(const QString &path, const ValueMap &data)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkData(data);
    checkFailure(Operation::Update, path);
    {
        // Read, merge and write in one write transaction, so that a write of another process
        // cannot fall between the read and the write and be lost.
        SqliteTransaction transaction(*m_connection);
        ValueMap previous;
        ValueMap merged;
        {
            CachedStatement read = m_connection->statement(
                "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
            read->bind(1, where.collection()).bind(2, where.id());
            if (!read->step())
                throw DatabaseError::notFound(
                    QStringLiteral("No document to update: %1").arg(path));
            previous = decodeDocument(read->blobColumn(0), path);
            merged = previous;
        }
        for (const auto &[key, value] : data)
            merged.insert(key, value);
        {
            CachedStatement store = m_connection->statement(
                "UPDATE documents SET data = ?3 WHERE collection = ?1 AND id = ?2");
            store->bind(1, where.collection())
                .bind(2, where.id())
                .bind(3, MessageCodec::encode(Value(merged)));
            store->run();
        }
        FieldIndex::write(*m_connection, where.collection(), where.id(), {&previous}, &merged);
        transaction.commit();
    }
    changed(where.collection());
}

void DocumentStore::remove(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Delete, path);
    write(where.collection(), where.id(), nullptr);
}

StoredDocument DocumentStore::get(const QString &path)
{
    const DocumentPath where = DocumentPath::parse(path);
    checkFailure(Operation::Get, path);
    CachedStatement read =
        m_connection->statement("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    read->bind(1, where.collection()).bind(2, where.id());
    StoredDocument document{where.id(), path, false, {}};
    if (read->step()) {
        document.exists = true;
        document.data = decodeDocument(read->blobColumn(0), path);
    }
    return document;
}

QueryResult DocumentStore::query(const DocumentQuery &query)
{
    query.validate();
    checkFailure(Operation::Query, query.collection());
    return runQuery(query);
}

std::unique_ptr<LiveQuery> DocumentStore::subscribe(const DocumentQuery &query,
                                                    LiveQuery::ResultHandler onResult,
                                                    LiveQuery::ErrorHandler onError)
{
    query.validate();
    std::unique_ptr<LiveQuery> liveQuery(
        new LiveQuery(this, query, std::move(onResult), std::move(onError)));
    m_liveQueries.append(liveQuery.get());
    if (!m_pollTimer.isActive()) {
        m_dataVersion = dataVersion();
        m_pollTimer.start();
    }
    scheduleRefresh();
    return liveQuery;
}

void DocumentStore::failNext(Operation operation, const QString &path, const QString &code,
                             const QString &message)
{
    m_failures.failNext(operation, path, code, message);
}

void DocumentStore::failAll(Operation operation, const QString &path, const QString &code,
                            const QString &message)
{
    m_failures.failAll(operation, path, code, message);
}

void DocumentStore::clearFailures()
{
    m_failures.clear();
}

void DocumentStore::checkFailure(Operation operation, const QString &path)
{
    if (std::optional<DatabaseError> failure = m_failures.take(operation, path))
        throw *failure;
}

QueryResult DocumentStore::runQuery(const DocumentQuery &query)
{
    if (query.conditions().isEmpty())
        return scan(query);
    if (const std::optional<QueryCondition> condition =
            FieldIndex::bestCondition(*m_connection, query))
        return lookUp(query, *condition);
    return scan(query);
}

QueryResult DocumentStore::scan(const DocumentQuery &query)
{
    // SQLite narrows the scan by byte patterns that every matching document must contain;
    // the conditions are then checked exactly here, in id order, until the limit is reached.
    const QList<QByteArray> patterns = requiredPatterns(query);
    QByteArray sql = "SELECT id, data FROM documents WHERE collection = ?1";
    for (qsizetype i = 0; i < patterns.size(); ++i)
        sql += " AND instr(data, ?" + QByteArray::number(i + 3) + ") > 0";
    sql += " ORDER BY id LIMIT ?2";
    const bool sqlLimit = query.conditions().isEmpty() && query.limit() > 0;

    CachedStatement read = m_connection->statement(sql);
    read->bind(1, query.collection()).bind(2, sqlLimit ? qint64(query.limit()) : qint64(-1));
    for (qsizetype i = 0; i < patterns.size(); ++i)
        read->bind(int(i + 3), patterns[i]);
    QueryResult result;
    const QString prefix = query.collection() + QLatin1Char('/');
    const QueryMatcher matcher(query);
    while (read->step()) {
        const QString id = read->textColumn(0);
        const QString path = prefix + id;
        ValueMap data = decodeDocument(read->blobColumn(1), path);
        if (!matcher.matches(data))
            continue;
        result.append({id, path, true, std::move(data)});
        if (query.limit() > 0 && result.size() >= query.limit())
            break;
    }
    return result;
}

QueryResult DocumentStore::lookUp(const DocumentQuery &query, const QueryCondition &condition)
{
    // The index yields the documents whose entry matches the condition, in id order; all
    // conditions are then checked here, as for a scan. An "in" condition with more keys than
    // one statement takes is looked up in slices whose results are merged in id order.
    const QList<QByteArray> keys = *FieldIndex::keys(condition);
    const bool sliced = keys.size() > FieldIndex::maxKeysPerStatement;
    QueryResult result;
    const QString prefix = query.collection() + QLatin1Char('/');
    const QueryMatcher matcher(query);
    for (qsizetype from = 0; from < keys.size(); from += FieldIndex::maxKeysPerStatement) {
        const QList<QByteArray> slice = keys.mid(from, FieldIndex::maxKeysPerStatement);
        const qsizetype placeholders = FieldIndex::placeholdersFor(slice.size());
        CachedStatement read = m_connection->statement(
            "SELECT d.id, d.data FROM field_index AS f CROSS JOIN documents AS d"
            " ON d.collection = f.collection AND d.id = f.doc_id"
            " WHERE f.collection = ?1 AND f.field = ?2 AND f.kind = ?3 AND f." +
            FieldIndex::valueTest(placeholders, 4) + " ORDER BY f.doc_id");
        read->bind(1, query.collection())
            .bind(2, condition.field)
            .bind(3, qint64(FieldIndex::kindOf(condition.op)));
        FieldIndex::bindKeys(*read, 4, slice, placeholders);
        while (read->step()) {
            QString id = read->textColumn(0);
            QString path = prefix + id;
            ValueMap data = decodeDocument(read->blobColumn(1), path);
            if (!matcher.matches(data))
                continue;
            result.append({std::move(id), std::move(path), true, std::move(data)});
            if (!sliced && query.limit() > 0 && result.size() >= query.limit())
                break;
        }
    }
    if (sliced) {
        // Byte order of the ids, as SQLite orders them.
        std::sort(result.begin(), result.end(),
                  [](const auto &a, const auto &b) { return a.id.toUtf8() < b.id.toUtf8(); });
        if (query.limit() > 0 && result.size() > query.limit())
            result.resize(query.limit());
    }
    return result;
}

void DocumentStore::write(const QString &collection, const QString &id, const ValueMap *data)
{
    {
        SqliteTransaction transaction(*m_connection);
        // The index entries change from the stored document's to the new one's.
        std::optional<ValueMap> previous;
        bool unreadable = false;
        {
            CachedStatement read = m_connection->statement(
                "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
            read->bind(1, collection).bind(2, id);
            if (read->step()) {
                const std::optional<Value> value = MessageCodec::decode(read->blobColumn(0));
                if (value && value->isMap())
                    previous = value->toMap();
                else
                    unreadable = true;
            }
        }
        if (data) {
            CachedStatement store = m_connection->statement(
                "INSERT INTO documents (collection, id, data) VALUES (?1, ?2, ?3)"
                " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data");
            store->bind(1, collection).bind(2, id).bind(3, MessageCodec::encode(Value(*data)));
            store->run();
        } else {
            CachedStatement erase =
                m_connection->statement("DELETE FROM documents WHERE collection = ?1 AND id = ?2");
            erase->bind(1, collection).bind(2, id);
            erase->run();
        }
        FieldIndex::write(*m_connection, collection, id,
                          {previous ? &*previous : nullptr, unreadable}, data);
        transaction.commit();
    }
    changed(collection);
}

void DocumentStore::changed(const QString &collection)
{
    if (m_liveQueries.isEmpty())
        return;
    m_dirtyCollections.insert(collection);
    scheduleRefresh();
}

void DocumentStore::scheduleRefresh()
{
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void DocumentStore::refresh()
{
    const bool all = m_allDirty;
    const QSet<QString> dirty = std::exchange(m_dirtyCollections, {});
    m_allDirty = false;
    // Handlers may subscribe or unsubscribe, so walk a guarded copy.
    QList<QPointer<LiveQuery>> liveQueries;
    for (LiveQuery *liveQuery : std::as_const(m_liveQueries))
        liveQueries.append(liveQuery);
    const QPointer<DocumentStore> self = this;
    for (const QPointer<LiveQuery> &liveQuery : std::as_const(liveQueries)) {
        if (!self)
            return;
        if (!liveQuery || !liveQuery->m_active)
            continue;
        if (liveQuery->m_pending || all || dirty.contains(liveQuery->m_query.collection()))
            evaluate(liveQuery);
    }
}

void DocumentStore::evaluate(LiveQuery *liveQuery)
{
    liveQuery->m_pending = false;
    QueryResult result;
    try {
        checkFailure(Operation::Listen, liveQuery->m_query.collection());
        result = runQuery(liveQuery->m_query);
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "live query on" << liveQuery->m_query.collection()
                              << "failed:" << error.message();
        liveQuery->m_active = false;
        detach(liveQuery);
        if (liveQuery->m_onError)
            liveQuery->m_onError(error);
        return;
    }
    if (liveQuery->m_lastResult && *liveQuery->m_lastResult == result)
        return;
    liveQuery->m_lastResult = result;
    if (liveQuery->m_onResult)
        liveQuery->m_onResult(result);
}

void DocumentStore::poll()
{
    qint64 version = 0;
    try {
        version = dataVersion();
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "cannot check for changes:" << error.message();
        return;
    }
    if (version == m_dataVersion)
        return;
    m_dataVersion = version;
    m_allDirty = true;
    scheduleRefresh();
}

qint64 DocumentStore::dataVersion()
{
    CachedStatement version = m_connection->statement("PRAGMA data_version");
    return version->step() ? version->intColumn(0) : 0;
}

void DocumentStore::detach(LiveQuery *liveQuery)
{
    m_liveQueries.removeAll(liveQuery);
    liveQuery->m_store = nullptr;
    if (m_liveQueries.isEmpty())
        m_pollTimer.stop();
}

} // namespace qv::backend
