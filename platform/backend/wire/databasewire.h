#pragma once

#include <backend/database/abstractdocumentstore.h>
#include <backend/database/documentquery.h>
#include <backend/database/storeddocument.h>
#include <value/messagewriter.h>
#include <value/value.h>

namespace qv::backend {

/// How queries and documents travel on the database channels.
///
/// A query is {"collection": text, "where": [{"field": text, "op": "==", "array-contains" or
/// "in", "value": any (a list for "in")}], "limit": positive integer, absent for none}; a
/// document is {"id", "path",
/// "exists": bool, "data": map}; a query result is {"docs": [document, ...]}.
class DatabaseWire
{
public:
    /// Throws DatabaseError "invalid-argument" for a malformed query.
    static DocumentQuery decodeQuery(const Value &arguments);
    static Value encodeQuery(const DocumentQuery &query);
    static Value encodeDocument(const StoredDocument &document);
    static Value encodeResult(const QueryResult &result);
    /// Throw DatabaseError "invalid-argument" for a value not shaped as a document or result.
    static StoredDocument decodeDocument(const Value &value);
    static QueryResult decodeResult(const Value &value);

    /// Room enough for a result's head and a reply's.
    static constexpr qsizetype headroom = 64;
    /// A query result's documents in their wire encoding, each one's fields spliced in as the
    /// store keeps them, waiting for writeResult(); with room before them for the result's
    /// head and a reply's.
    struct EncodedResult
    {
        quint64 count = 0;
        MessageWriter documents{headroom};
    };
    /// Writes one document as encodeDocument() encodes it, its fields as the store keeps them.
    static void writeDocument(MessageWriter &writer, QByteArrayView id, QByteArrayView path,
                              QByteArrayView data);
    /// Runs query on store; throws its failures.
    static EncodedResult readResult(AbstractDocumentStore &store, const DocumentQuery &query);
    /// The result as encodeResult() would encode it, its head written before its documents.
    static MessageWriter writeResult(EncodedResult result);

    /// The text argument key of arguments; throws "invalid-argument" when missing.
    static QString text(const Value &arguments, const QString &key);
    /// The map argument key of arguments; throws "invalid-argument" when missing.
    static ValueMap map(const Value &arguments, const QString &key);
};

} // namespace qv::backend
