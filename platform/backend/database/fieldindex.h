#pragma once

#include "documentquery.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <value/value.h>

namespace qv::backend {

class SqliteConnection;
class SqliteStatement;

/// The lookup table that lets equality and array-contains queries find their candidates
/// without reading the whole collection.
///
/// Every top-level field of a document whose value is a scalar has one entry (kind value),
/// and every scalar element of a top-level list one entry (kind element), keyed by the
/// value's canonical key. Values that queries count as equal have equal keys; a few unequal
/// ones may share a key (long values are hashed), so the entries only narrow the documents
/// down and every candidate is still checked against the query. Entries are written in the
/// transaction of the document write that makes them.
class FieldIndex
{
public:
    enum class Kind
    {
        Value = 0,
        Element = 1
    };

    /// The version in the file header of a file whose documents are all indexed.
    static constexpr int schemaVersion = 1;

    /// Whether the file's documents are indexed already, so that prepare() has nothing to do.
    static bool isBuilt(SqliteConnection &connection);
    /// Creates the tables when missing and indexes the documents of a file written before the
    /// index existed; call inside a write transaction. Throws "data-loss" when a stored
    /// document cannot be read.
    static void prepare(SqliteConnection &connection, const QString &fileName);

    /// The document's previous contents as the index knows them: none for a new document,
    /// unreadable for a stored one that cannot be decoded.
    struct Previous
    {
        const ValueMap *data = nullptr;
        bool unreadable = false;
    };

    /// Changes the entries of a document from those of previous to those of data (null data:
    /// the document is deleted), touching only the entries that differ.
    static void write(SqliteConnection &connection, const QString &collection, const QString &id,
                      Previous previous, const ValueMap *data);

    /// The canonical key of a scalar; none for lists and maps, which are not indexed.
    static std::optional<QByteArray> key(const Value &value);

    /// The distinct keys whose entries a condition looks up, sorted: one, or one per value of an
    /// "in" condition; none when an operand is a list or a map.
    static std::optional<QList<QByteArray>> keys(const QueryCondition &condition);

    /// Whether the entries of the condition's keys belong to exactly the documents that it
    /// matches: it can be looked up and none of its keys is a hash that unequal values share.
    static bool findsExactly(const QueryCondition &condition);
    /// findsExactly() of a condition with these keys.
    static bool findsExactly(const QList<QByteArray> &keys);

    /// The SQL test of the value column against keyCount keys bound from firstIndex on.
    static QByteArray valueTest(qsizetype keyCount, int firstIndex);
    /// Binds keys from firstIndex on, padded to placeholders with the last key.
    static void bindKeys(SqliteStatement &statement, int firstIndex, const QList<QByteArray> &keys,
                         qsizetype placeholders);
    /// The placeholders for keyCount keys: rounded up to a power of two, so that the statement
    /// cache holds a few texts; at most maxKeysPerStatement.
    static qsizetype placeholdersFor(qsizetype keyCount);
    static constexpr qsizetype maxKeysPerStatement = 512;

    /// A condition that can be looked up, with its keys().
    struct Lookup
    {
        QueryCondition condition;
        QList<QByteArray> keys;
    };

    /// The condition of query whose entries give the fewest candidates, or none when no
    /// condition can be looked up (no conditions, or only list and map operands).
    static std::optional<Lookup> bestCondition(SqliteConnection &connection,
                                               const DocumentQuery &query);

    static Kind kindOf(QueryCondition::Op op)
    {
        return op == QueryCondition::Op::ArrayContains ? Kind::Element : Kind::Value;
    }
};

} // namespace qv::backend
