#pragma once

#include <backend/database/documentquery.h>
#include <backend/database/storeddocument.h>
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

    /// The text argument key of arguments; throws "invalid-argument" when missing.
    static QString text(const Value &arguments, const QString &key);
    /// The map argument key of arguments; throws "invalid-argument" when missing.
    static ValueMap map(const Value &arguments, const QString &key);
};

} // namespace qv::backend
