#include "documentstore.h"

#include "documentpath.h"
#include "fieldindex.h"
#include "livequeryhub.h"
#include "querymatcher.h"
#include "sqliteconnection_p.h"
#include "sqlitetransaction_p.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <backend/core/storemarker.h>
#include <cstring>
#include <value/messagecodec.h>
#include <value/messagereader.h>

namespace qv::backend {

Q_LOGGING_CATEGORY(lcDatabase, "quorvel.backend.database", QtInfoMsg)

namespace {

// As long as a person waits for a save before giving up on it.
constexpr int busyWaitMs = 30000;

const char *const schemaSql = "CREATE TABLE IF NOT EXISTS documents ("
                              " collection TEXT NOT NULL,"
                              " id TEXT NOT NULL,"
                              " data BLOB NOT NULL,"
                              " PRIMARY KEY (collection, id)) WITHOUT ROWID";

// Which documents each write touched, so that another process's live queries can bring
// their results up to date from those documents alone. Only the newest entries are kept: a
// reader that falls further behind runs its live queries again.
const char *const changesSql = "CREATE TABLE IF NOT EXISTS changes ("
                               " seq INTEGER PRIMARY KEY,"
                               " writer INTEGER NOT NULL,"
                               " collection TEXT NOT NULL,"
                               " id TEXT NOT NULL)";
constexpr qint64 keptChanges = 4096;

bool hasChangeLog(SqliteConnection &connection)
{
    CachedStatement find = connection.statement(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'changes'");
    return find->step();
}

// Refuses an existing file that SQLite cannot read or that fails its own consistency check,
// before anything is written to it. The full check, unlike the quick one, also finds keys out
// of order in a damaged page, which would hide documents from reads by id; it costs about
// twice as long (half a second for a store of some 450 MB).
void checkExistingFile(SqliteConnection &connection, const QString &fileName)
{
    QString problem;
    try {
        SqliteStatement check(connection.handle(), "PRAGMA integrity_check(1)");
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

// The fields of a checked stored document that names holds (the query's condition fields in
// UTF-8), decoded alone: whether a document matches depends on no others, and decoding
// whole documents only to drop most of them took much of a narrowed query's time.
// std::nullopt for a document with a key that is not plain ASCII, whose name as decoding
// reads it only decoding tells.
std::optional<ValueMap> namedFields(QByteArrayView data, const QList<QByteArray> &names)
{
    MessageReader reader(data);
    quint64 count = 0;
    if (!reader.mapHeader(&count))
        return std::nullopt;
    std::vector<ValueMap::Entry> entries;
    for (quint64 i = 0; i < count; ++i) {
        QByteArrayView key;
        if (!reader.key(&key) ||
            !std::all_of(key.begin(), key.end(), [](char c) { return quint8(c) < 0x80; }))
            return std::nullopt;
        if (names.contains(key)) {
            bool ok = true;
            entries.emplace_back(QString::fromLatin1(key), reader.read(&ok, 1));
            if (!ok)
                return std::nullopt;
        } else if (!reader.skip(nullptr, 1)) {
            return std::nullopt;
        }
    }
    return ValueMap::fromEntries(std::move(entries));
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

// Rows read in any order, kept in one array and passed on in the byte order of their ids, as
// SQLite orders them.
class RowsById
{
public:
    void add(QByteArrayView id, QByteArrayView data)
    {
        m_rows.push_back({leadingBytes(id), m_bytes.size(), id.size(), data.size()});
        m_bytes.append(id).append(data);
    }

    template<typename Handler>
    void passInOrder(const Handler &onRow) const
    {
        const char *bytes = m_bytes.constData();
        std::vector<const Row *> order;
        order.reserve(m_rows.size());
        for (const Row &row : m_rows)
            order.push_back(&row);
        // Most ids differ in their first bytes, which compare as one number; the rows of one
        // key, and keys whose order their ids follow, come in order already.
        const auto before = [bytes](const Row *a, const Row *b) {
            if (a->leading != b->leading)
                return a->leading < b->leading;
            return a->id(bytes) < b->id(bytes);
        };
        if (!std::is_sorted(order.begin(), order.end(), before))
            std::sort(order.begin(), order.end(), before);
        for (const Row *row : order) {
            if (!onRow(row->id(bytes), row->data(bytes)))
                return;
        }
    }

private:
    struct Row
    {
        quint64 leading;
        qsizetype at;
        qsizetype idSize;
        qsizetype dataSize;

        QByteArrayView id(const char *bytes) const { return {bytes + at, idSize}; }
        QByteArrayView data(const char *bytes) const { return {bytes + at + idSize, dataSize}; }
    };

    // The first eight bytes of an id as a big-endian number, zeros past its end: numbers that
    // differ are in the order of their ids, equal ones need the whole ids compared.
    static quint64 leadingBytes(QByteArrayView id)
    {
        unsigned char first[8] = {};
        if (!id.isEmpty())
            std::memcpy(first, id.data(), size_t(std::min<qsizetype>(id.size(), 8)));
        return qFromBigEndian<quint64>(first);
    }

    QByteArray m_bytes;
    std::vector<Row> m_rows;
};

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
    if (StoreMarker::isEmptiedStore(file))
        throw DatabaseError(QStringLiteral("data-loss"), StoreMarker::emptiedMessage(file));
    const bool exists = QFileInfo::exists(file);
    auto connection = std::make_unique<SqliteConnection>(file, !exists);
    connection->setBusyWait(busyWaitMs);
    connection->shareWriterTurns(file + QStringLiteral(".turns"));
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
    if (!FieldIndex::isBuilt(*connection) || !hasChangeLog(*connection)) {
        // Another process may be doing the same at the same time: the write lock makes one
        // of them build a missing index and the other find it built.
        SqliteTransaction transaction(*connection);
        connection->exec(schemaSql);
        connection->exec(changesSql);
        FieldIndex::prepare(*connection, file);
        transaction.commit();
    }
    if (!StoreMarker::mark(file))
        qCWarning(lcDatabase) << "cannot write" << StoreMarker::fileName(file);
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
    , m_hub(std::make_unique<LiveQueryHub>(
          [this](const DocumentQuery &query) { return runQuery(query); },
          [this](const DocumentQuery &query) {
              checkFailure(Operation::Listen, query.collection());
          }))
    , m_writer(qint64(QRandomGenerator::system()->generate64() >> 1))
{
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &DocumentStore::poll);
    m_dataVersion = dataVersion();
}

DocumentStore::~DocumentStore() = default;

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
    const auto readStored = [&] {
        CachedStatement read =
            m_connection->statement("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
        read->bind(1, where.collection()).bind(2, where.id());
        if (!read->step())
            throw DatabaseError::notFound(QStringLiteral("No document to update: %1").arg(path));
        return read->blobColumn(0);
    };
    // Decoding and merging a large document takes a while: it happens before the write lock,
    // which then only confirms that no other write came in between (and redoes the merge if
    // one did), so that other writers wait only for the write itself.
    QByteArray stored = readStored();
    ValueMap previous = decodeDocument(stored, path);
    ValueMap merged = withFields(previous, data);
    QByteArray encoded = MessageCodec::encode(Value(merged));
    {
        SqliteTransaction transaction(*m_connection);
        if (const QByteArray now = readStored(); now != stored) {
            previous = decodeDocument(now, path);
            merged = withFields(previous, data);
            encoded = MessageCodec::encode(Value(merged));
        }
        {
            CachedStatement store = m_connection->statement(
                "UPDATE documents SET data = ?3 WHERE collection = ?1 AND id = ?2");
            store->bind(1, where.collection()).bind(2, where.id()).bind(3, encoded);
            store->run();
        }
        FieldIndex::write(*m_connection, where.collection(), where.id(), {&previous}, &merged);
        const qint64 change = logChange(where.collection(), where.id());
        transaction.commit();
        passOwnChange(change);
    }
    m_hub->documentChanged(where.collection(), where.id(), &merged);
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
    if (!m_pollTimer.isActive()) {
        m_dataVersion = dataVersion();
        m_lastChange = lastChange();
        m_pollTimer.start();
    }
    const quint64 id = m_hub->subscribe(query, std::move(onResult), std::move(onError));
    return std::unique_ptr<LiveQuery>(new LiveQuery(this, id, query));
}

QueryResult DocumentStore::runQuery(const DocumentQuery &query)
{
    QueryResult result;
    const QString prefix = query.collection() + QLatin1Char('/');
    const QueryMatcher matcher(query);
    readRows(query, [&](QByteArrayView id, QByteArrayView data) {
        QString name = QString::fromUtf8(id);
        QString path = prefix + name;
        ValueMap fields = decodeDocument(data, path);
        if (!matcher.matches(fields))
            return true;
        result.append({std::move(name), std::move(path), true, std::move(fields)});
        return query.limit() <= 0 || result.size() < query.limit();
    });
    return result;
}

void DocumentStore::queryEncoded(const DocumentQuery &query,
                                 const EncodedDocumentHandler &onDocument)
{
    query.validate();
    checkFailure(Operation::Query, query.collection());
    const QString prefix = query.collection() + QLatin1Char('/');
    // Made for the first row that may not match: a look-up that finds only matches needs none.
    std::optional<QueryMatcher> matcher;
    QList<QByteArray> names;
    for (const QueryCondition &condition : query.conditions())
        names.append(condition.field.toUtf8());
    bool matching = false;
    qsizetype found = 0;
    readRows(
        query,
        [&](QByteArrayView id, QByteArrayView data) {
            if (QString reason; !isDocument(data, &reason))
                throw unreadable(prefix + QString::fromUtf8(id), reason);
            // Rows that match for sure need only be readable documents.
            if (!matching) {
                if (!matcher)
                    matcher.emplace(query);
                const std::optional<ValueMap> fields = namedFields(data, names);
                if (!matcher->matches(
                        fields ? *fields : decodeDocument(data, prefix + QString::fromUtf8(id))))
                    return true;
            }
            onDocument(id, data);
            ++found;
            return query.limit() <= 0 || found < query.limit();
        },
        &matching);
}

void DocumentStore::readRows(const DocumentQuery &query, const RowHandler &onRow, bool *matching)
{
    bool sure = query.conditions().isEmpty();
    std::optional<FieldIndex::Lookup> lookup;
    if (!sure)
        lookup = FieldIndex::bestCondition(*m_connection, query);
    // The entries of exact keys find what the one condition finds, no more.
    if (lookup && query.conditions().size() == 1)
        sure = FieldIndex::findsExactly(lookup->keys);
    if (matching)
        *matching = sure;
    if (lookup)
        return lookUp(query, lookup->condition, lookup->keys, onRow);
    scan(query, onRow);
}

void DocumentStore::scan(const DocumentQuery &query, const RowHandler &onRow)
{
    // SQLite narrows the scan by byte patterns that every matching document must contain;
    // the conditions are then checked exactly by the caller, in id order.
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
    while (read->step()) {
        if (!onRow(read->viewColumn(0), read->viewColumn(1)))
            break;
    }
}

void DocumentStore::lookUp(const DocumentQuery &query, const QueryCondition &condition,
                           const QList<QByteArray> &keys, const RowHandler &onRow)
{
    // The index yields the documents whose entry matches the condition; the caller then checks
    // all conditions, as for a scan. The entries of one key lie in id order, so its rows pass
    // on as they come. Those of several keys are put in id order here rather than by SQLite,
    // which sorts whole rows and so took a third of such a lookup's time. An "in" condition with
    // more keys than one statement takes is looked up in slices.
    const bool oneKey = keys.size() == 1;
    RowsById gathered;
    for (qsizetype from = 0; from < keys.size(); from += FieldIndex::maxKeysPerStatement) {
        const QList<QByteArray> slice = keys.mid(from, FieldIndex::maxKeysPerStatement);
        const qsizetype placeholders = FieldIndex::placeholdersFor(slice.size());
        CachedStatement read = m_connection->statement(
            "SELECT d.id, d.data FROM field_index AS f CROSS JOIN documents AS d"
            " ON d.collection = f.collection AND d.id = f.doc_id"
            " WHERE f.collection = ?1 AND f.field = ?2 AND f.kind = ?3 AND f." +
            FieldIndex::valueTest(placeholders, 4) + (oneKey ? " ORDER BY f.doc_id" : ""));
        read->bind(1, query.collection())
            .bind(2, condition.field)
            .bind(3, qint64(FieldIndex::kindOf(condition.op)));
        FieldIndex::bindKeys(*read, 4, slice, placeholders);
        while (read->step()) {
            if (!oneKey)
                gathered.add(read->viewColumn(0), read->viewColumn(1));
            else if (!onRow(read->viewColumn(0), read->viewColumn(1)))
                return;
        }
    }
    gathered.passInOrder(onRow);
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
        const qint64 change = logChange(collection, id);
        transaction.commit();
        passOwnChange(change);
    }
    m_hub->documentChanged(collection, id, data);
}

qint64 DocumentStore::logChange(const QString &collection, const QString &id)
{
    CachedStatement log =
        m_connection->statement("INSERT INTO changes (writer, collection, id) VALUES (?1, ?2, ?3)");
    log->bind(1, m_writer).bind(2, collection).bind(3, id);
    log->run();
    const qint64 seq = m_connection->lastInsertRowId();
    if (seq % 256 == 0) {
        CachedStatement prune = m_connection->statement("DELETE FROM changes WHERE seq <= ?1");
        prune->bind(1, seq - keptChanges);
        prune->run();
    }
    return seq;
}

void DocumentStore::passOwnChange(qint64 change)
{
    // Right after the last entry read, nothing of another process's can lie between; so the
    // log may drop this store's own entries without the poll taking that for a gap.
    if (change == m_lastChange + 1)
        m_lastChange = change;
}

void DocumentStore::poll()
{
    try {
        // One read transaction, so that the version, the log and the documents read are of
        // one moment, and the next change of the version is one that this poll did not see.
        m_connection->exec("BEGIN");
        const auto end = qScopeGuard([this] {
            try {
                m_connection->exec("COMMIT");
            } catch (const DatabaseError &) {
            }
        });
        const qint64 version = dataVersion();
        if (version == m_dataVersion)
            return;
        m_dataVersion = version;
        readChanges();
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase) << "cannot check for changes:" << error.message();
    }
}

void DocumentStore::readChanges()
{
    // Another process committed: its log entries name the documents it wrote.
    bool gap = false;
    {
        CachedStatement oldest = m_connection->statement("SELECT min(seq) FROM changes");
        gap = oldest->step() && oldest->intColumn(0) > m_lastChange + 1;
    }
    QList<std::pair<QString, QString>> documents;
    bool foreign = false;
    {
        CachedStatement read = m_connection->statement(
            "SELECT seq, writer, collection, id FROM changes WHERE seq > ?1 ORDER BY seq");
        read->bind(1, m_lastChange);
        QSet<std::pair<QString, QString>> seen;
        while (read->step()) {
            m_lastChange = read->intColumn(0);
            if (read->intColumn(1) == m_writer)
                continue;
            foreign = true;
            std::pair<QString, QString> document{read->textColumn(2), read->textColumn(3)};
            if (m_hub->watches(document.first) && !seen.contains(document)) {
                seen.insert(document);
                documents.append(std::move(document));
            }
        }
    }
    if (gap || !foreign) {
        // Entries were dropped before this process read them, or a writer that keeps no log
        // changed the file: only running every live query again is sure to see it all.
        m_hub->everythingChanged();
        return;
    }
    CachedStatement read =
        m_connection->statement("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    for (const auto &[collection, id] : std::as_const(documents)) {
        read->bind(1, collection).bind(2, id);
        if (!read->step()) {
            m_hub->documentChanged(collection, id, nullptr);
        } else {
            const std::optional<Value> value = MessageCodec::decode(read->blobColumn(0));
            if (value && value->isMap())
                m_hub->documentChanged(collection, id, &value->toMap());
            else
                // The run reports the damaged document to the queries it concerns.
                m_hub->collectionChanged(collection);
        }
        read->reset();
    }
}

qint64 DocumentStore::lastChange()
{
    CachedStatement last = m_connection->statement("SELECT max(seq) FROM changes");
    return last->step() ? last->intColumn(0) : 0;
}

qint64 DocumentStore::dataVersion()
{
    CachedStatement version = m_connection->statement("PRAGMA data_version");
    return version->step() ? version->intColumn(0) : 0;
}

void DocumentStore::detach(LiveQuery *liveQuery)
{
    m_hub->unsubscribe(liveQuery->m_id);
    if (m_hub->isEmpty())
        m_pollTimer.stop();
}

bool DocumentStore::isActive(const LiveQuery *liveQuery) const
{
    return m_hub->isActive(liveQuery->m_id);
}

} // namespace qv::backend
