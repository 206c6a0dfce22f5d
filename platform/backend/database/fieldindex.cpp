#include "fieldindex.h"

#include "databaseerror.h"
#include "sqliteconnection_p.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <value/messagecodec.h>
#include <vector>

namespace qv::backend {

namespace {

const char *const tableSql = "CREATE TABLE IF NOT EXISTS field_index ("
                             " collection TEXT NOT NULL,"
                             " field TEXT NOT NULL,"
                             " kind INTEGER NOT NULL,"
                             " value BLOB NOT NULL,"
                             " doc_id TEXT NOT NULL,"
                             " PRIMARY KEY (collection, field, kind, value, doc_id)) WITHOUT ROWID";

// Keys longer than this are replaced by a hash, so that long texts and bytes do not swell
// the index; the few unequal values that then share a key are told apart by the query check.
constexpr qsizetype longKey = 64;

enum Tag : char
{
    NullTag = 'n',
    BoolTag = 'b',
    IntegerTag = 'i',
    DoubleTag = 'd',
    TextTag = 's',
    BytesTag = 'x',
    TimestampTag = 't',
    HashedTag = 'h'
};

QByteArray withNumber(char tag, quint64 number)
{
    QByteArray key(9, Qt::Uninitialized);
    key[0] = tag;
    qToBigEndian(number, key.data() + 1);
    return key;
}

// Queries count an integer and a double equal when the double holds exactly that integer,
// and two doubles equal when they are equal numbers or both NaN; so a double with an integral
// value takes the integer's key (which also joins 0.0 and -0.0) and every NaN the same key.
QByteArray numberKey(const Value &value)
{
    if (value.isInt())
        return withNumber(IntegerTag, quint64(value.toInt()));
    const double d = value.toDouble();
    constexpr double twoTo63 = 9223372036854775808.0;
    if (d >= -twoTo63 && d < twoTo63 && std::trunc(d) == d)
        return withNumber(IntegerTag, quint64(qint64(d)));
    const double canonical = std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d;
    quint64 bits = 0;
    std::memcpy(&bits, &canonical, sizeof bits);
    return withNumber(DoubleTag, bits);
}

QByteArray tagged(char tag, const QByteArray &bytes)
{
    QByteArray key;
    key.reserve(bytes.size() + 1);
    key.append(tag).append(bytes);
    return key;
}

struct Entry
{
    QString field;
    FieldIndex::Kind kind;
    QByteArray key;

    friend bool operator<(const Entry &a, const Entry &b)
    {
        return std::tie(a.field, a.kind, a.key) < std::tie(b.field, b.kind, b.key);
    }
    friend bool operator==(const Entry &a, const Entry &b)
    {
        return a.field == b.field && a.kind == b.kind && a.key == b.key;
    }
};

// The distinct entries of a document, sorted.
std::vector<Entry> entriesOf(const ValueMap &data)
{
    std::vector<Entry> entries;
    for (const auto &[field, value] : data) {
        if (value.isList()) {
            for (const Value &element : value.toList()) {
                if (std::optional<QByteArray> key = FieldIndex::key(element))
                    entries.push_back({field, FieldIndex::Kind::Element, std::move(*key)});
            }
        } else if (std::optional<QByteArray> key = FieldIndex::key(value)) {
            entries.push_back({field, FieldIndex::Kind::Value, std::move(*key)});
        }
    }
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

void change(SqliteConnection &connection, const char *sql, const QString &collection,
            const QString &id, const std::vector<Entry> &entries)
{
    if (entries.empty())
        return;
    CachedStatement statement = connection.statement(sql);
    for (const Entry &entry : entries) {
        statement->bind(1, collection)
            .bind(2, entry.field)
            .bind(3, qint64(entry.kind))
            .bind(4, entry.key)
            .bind(5, id);
        statement->run();
        statement->reset();
    }
}

void addEntries(SqliteConnection &connection, const QString &collection, const QString &id,
                const std::vector<Entry> &entries)
{
    change(connection,
           "INSERT OR IGNORE INTO field_index (collection, field, kind, value, doc_id)"
           " VALUES (?1, ?2, ?3, ?4, ?5)",
           collection, id, entries);
}

// Indexes every document of a file written before the index existed.
void build(SqliteConnection &connection, const QString &fileName)
{
    SqliteStatement read(connection.handle(), "SELECT collection, id, data FROM documents");
    while (read.step()) {
        const QString collection = read.textColumn(0);
        const QString id = read.textColumn(1);
        QString reason;
        const std::optional<Value> value = MessageCodec::decode(read.blobColumn(2), &reason);
        if (!value || !value->isMap())
            throw DatabaseError(QStringLiteral("data-loss"),
                                QStringLiteral("The database file %1 holds a document that "
                                               "cannot be read (%2/%3) and was left unchanged.")
                                    .arg(fileName, collection, id));
        addEntries(connection, collection, id, entriesOf(value->toMap()));
    }
}

qint64 userVersion(SqliteConnection &connection)
{
    SqliteStatement version(connection.handle(), "PRAGMA user_version");
    return version.step() ? version.intColumn(0) : 0;
}

} // namespace

bool FieldIndex::isBuilt(SqliteConnection &connection)
{
    return userVersion(connection) >= schemaVersion;
}

void FieldIndex::prepare(SqliteConnection &connection, const QString &fileName)
{
    connection.exec(tableSql);
    if (isBuilt(connection))
        return;
    build(connection, fileName);
    connection.exec(
        QByteArray("PRAGMA user_version = " + QByteArray::number(schemaVersion)).constData());
}

void FieldIndex::write(SqliteConnection &connection, const QString &collection, const QString &id,
                       Previous previous, const ValueMap *data)
{
    const std::vector<Entry> now = data ? entriesOf(*data) : std::vector<Entry>();
    if (previous.unreadable) {
        // Which entries a damaged document had is unknown: clear them all, the slow way.
        CachedStatement clear =
            connection.statement("DELETE FROM field_index WHERE collection = ?1 AND doc_id = ?2");
        clear->bind(1, collection).bind(2, id);
        clear->run();
        addEntries(connection, collection, id, now);
        return;
    }
    const std::vector<Entry> before =
        previous.data ? entriesOf(*previous.data) : std::vector<Entry>();
    std::vector<Entry> gone;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                        std::back_inserter(gone));
    std::vector<Entry> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    change(connection,
           "DELETE FROM field_index WHERE collection = ?1 AND field = ?2 AND kind = ?3"
           " AND value = ?4 AND doc_id = ?5",
           collection, id, gone);
    addEntries(connection, collection, id, added);
}

std::optional<QByteArray> FieldIndex::key(const Value &value)
{
    QByteArray key;
    switch (value.type()) {
    case Value::Type::Null:
        return QByteArray(1, NullTag);
    case Value::Type::Bool:
        return QByteArray(1, BoolTag).append(value.toBool() ? '1' : '0');
    case Value::Type::Int:
    case Value::Type::Double:
        return numberKey(value);
    case Value::Type::Timestamp:
        return withNumber(TimestampTag, quint64(value.toTimestamp().microsecondsSinceEpoch()));
    case Value::Type::String:
        key = tagged(TextTag, value.toString().toUtf8());
        break;
    case Value::Type::Bytes:
        key = tagged(BytesTag, value.toBytes());
        break;
    case Value::Type::List:
    case Value::Type::Map:
        return std::nullopt;
    }
    if (key.size() > longKey)
        key = tagged(HashedTag, QByteArray(1, key[0]) +
                                    QCryptographicHash::hash(key, QCryptographicHash::Sha256));
    return key;
}

std::optional<QList<QByteArray>> FieldIndex::keys(const QueryCondition &condition)
{
    if (condition.op != QueryCondition::Op::In) {
        std::optional<QByteArray> one = key(condition.value);
        if (!one)
            return std::nullopt;
        return QList<QByteArray>{std::move(*one)};
    }
    QList<QByteArray> keys;
    for (const Value &value : condition.value.toList()) {
        std::optional<QByteArray> one = key(value);
        if (!one)
            return std::nullopt;
        keys.append(std::move(*one));
    }
    // Values that queries count as equal share a key; each key is looked up once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool FieldIndex::findsExactly(const QueryCondition &condition)
{
    const std::optional<QList<QByteArray>> conditionKeys = keys(condition);
    return conditionKeys && findsExactly(*conditionKeys);
}

bool FieldIndex::findsExactly(const QList<QByteArray> &keys)
{
    return std::none_of(keys.cbegin(), keys.cend(),
                        [](const QByteArray &one) { return one[0] == HashedTag; });
}

QByteArray FieldIndex::valueTest(qsizetype keyCount, int firstIndex)
{
    if (keyCount == 1)
        return "value = ?" + QByteArray::number(firstIndex);
    QByteArray test = "value IN (";
    for (qsizetype i = 0; i < keyCount; ++i)
        test += (i ? ", ?" : "?") + QByteArray::number(firstIndex + i);
    return test + ')';
}

void FieldIndex::bindKeys(SqliteStatement &statement, int firstIndex, const QList<QByteArray> &keys,
                          qsizetype placeholders)
{
    for (qsizetype i = 0; i < placeholders; ++i)
        statement.bind(int(firstIndex + i), keys[std::min(i, keys.size() - 1)]);
}

qsizetype FieldIndex::placeholdersFor(qsizetype keyCount)
{
    return std::min(qsizetype(std::bit_ceil(quint64(keyCount))), maxKeysPerStatement);
}

std::optional<FieldIndex::Lookup> FieldIndex::bestCondition(SqliteConnection &connection,
                                                            const DocumentQuery &query)
{
    // Counting stops here: past it a condition is unselective enough for any choice to do.
    constexpr qint64 countBound = 2048;
    std::optional<Lookup> best;
    qint64 bestCount = 0;
    for (const QueryCondition &condition : query.conditions()) {
        std::optional<QList<QByteArray>> conditionKeys = keys(condition);
        if (!conditionKeys)
            continue;
        if (!best && query.conditions().size() == 1)
            return Lookup{condition, std::move(*conditionKeys)};
        // An "in" condition with more keys than one statement takes is counted by its first
        // ones: the count only ranks the conditions.
        const qsizetype placeholders = placeholdersFor(conditionKeys->size());
        CachedStatement count = connection.statement(
            "SELECT count(*) FROM (SELECT 1 FROM field_index WHERE collection = ?1"
            " AND field = ?2 AND kind = ?3 AND " +
            valueTest(placeholders, 5) + " LIMIT ?4)");
        // Past the best count so far a condition cannot win, so it is counted no further.
        count->bind(1, query.collection())
            .bind(2, condition.field)
            .bind(3, qint64(kindOf(condition.op)))
            .bind(4, best ? std::min(countBound, bestCount) : countBound);
        bindKeys(*count, 5, *conditionKeys, placeholders);
        const qint64 found = count->step() ? count->intColumn(0) : 0;
        if (!best || found < bestCount) {
            best = Lookup{condition, std::move(*conditionKeys)};
            bestCount = found;
        }
        if (found == 0)
            break;
    }
    return best;
}

} // namespace qv::backend
