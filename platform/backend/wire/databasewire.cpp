#include "databasewire.h"

#include <backend/database/databaseerror.h>
#include <limits>

namespace qv::backend {

namespace {

DatabaseError badArgument(const QString &key, const QString &expected)
{
    return DatabaseError::invalidArgument(
        QStringLiteral("Missing or invalid argument \"%1\" (%2 expected).").arg(key, expected));
}

} // namespace

DocumentQuery DatabaseWire::decodeQuery(const Value &arguments)
{
    DocumentQuery query(text(arguments, QStringLiteral("collection")));
    const Value where = arguments.toMap().value(QStringLiteral("where"));
    if (!where.isNull() && !where.isList())
        throw badArgument(QStringLiteral("where"), QStringLiteral("list"));
    for (const Value &condition : where.toList()) {
        const QString field = text(condition, QStringLiteral("field"));
        const QString op = text(condition, QStringLiteral("op"));
        const Value value = condition.toMap().value(QStringLiteral("value"));
        if (op == QLatin1String("=="))
            query.whereEqualTo(field, value);
        else if (op == QLatin1String("array-contains"))
            query.whereArrayContains(field, value);
        else if (op == QLatin1String("in"))
            query.whereIn(field, value.toList()); // a value that is no list fails validation
        else
            throw DatabaseError::invalidArgument(
                QStringLiteral("Invalid query operator \"%1\".").arg(op));
    }
    const Value limit = arguments.toMap().value(QStringLiteral("limit"));
    if (!limit.isNull() && !limit.isInt())
        throw badArgument(QStringLiteral("limit"), QStringLiteral("integer"));
    if (!limit.isNull() && (limit.toInt() < 1 || limit.toInt() > std::numeric_limits<int>::max()))
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid Query. Query limit (%1) is invalid. Limit must be positive.")
                .arg(limit.toInt()));
    query.setLimit(int(limit.toInt()));
    return query;
}

Value DatabaseWire::encodeQuery(const DocumentQuery &query)
{
    ValueList where;
    for (const QueryCondition &condition : query.conditions()) {
        const char *op = condition.op == QueryCondition::Op::Equal           ? "=="
                         : condition.op == QueryCondition::Op::ArrayContains ? "array-contains"
                                                                             : "in";
        where.append(ValueMap{{QStringLiteral("field"), condition.field},
                              {QStringLiteral("op"), QString::fromLatin1(op)},
                              {QStringLiteral("value"), condition.value}});
    }
    ValueMap arguments{{QStringLiteral("collection"), query.collection()},
                       {QStringLiteral("where"), where}};
    if (query.limit() > 0)
        arguments.insert(QStringLiteral("limit"), qint64(query.limit()));
    return arguments;
}

Value DatabaseWire::encodeDocument(const StoredDocument &document)
{
    return ValueMap{{QStringLiteral("id"), document.id},
                    {QStringLiteral("path"), document.path},
                    {QStringLiteral("exists"), document.exists},
                    {QStringLiteral("data"), document.data}};
}

Value DatabaseWire::encodeResult(const QueryResult &result)
{
    ValueList docs;
    docs.reserve(result.size());
    for (const StoredDocument &document : result)
        docs.append(encodeDocument(document));
    return ValueMap{{QStringLiteral("docs"), docs}};
}

StoredDocument DatabaseWire::decodeDocument(const Value &value)
{
    const Value exists = value.toMap().value(QStringLiteral("exists"));
    if (!exists.isBool())
        throw badArgument(QStringLiteral("exists"), QStringLiteral("bool"));
    StoredDocument document;
    document.id = text(value, QStringLiteral("id"));
    document.path = text(value, QStringLiteral("path"));
    document.exists = exists.toBool();
    document.data = map(value, QStringLiteral("data"));
    return document;
}

QueryResult DatabaseWire::decodeResult(const Value &value)
{
    const Value docs = value.toMap().value(QStringLiteral("docs"));
    if (!docs.isList())
        throw badArgument(QStringLiteral("docs"), QStringLiteral("list"));
    QueryResult result;
    result.reserve(docs.toList().size());
    for (const Value &document : docs.toList())
        result.append(decodeDocument(document));
    return result;
}

DatabaseWire::EncodedResult DatabaseWire::readResult(AbstractDocumentStore &store,
                                                     const DocumentQuery &query)
{
    EncodedResult result;
    MessageWriter &documents = result.documents;
    QByteArray path = query.collection().toUtf8() + '/';
    const qsizetype prefix = path.size();
    store.queryEncoded(query, [&](QByteArrayView id, QByteArrayView data) {
        path.truncate(prefix);
        path.append(id);
        writeDocument(documents, id, path, data);
        ++result.count;
    });
    return result;
}

void DatabaseWire::writeDocument(MessageWriter &writer, QByteArrayView id, QByteArrayView path,
                                 QByteArrayView data)
{
    writer.mapHeader(4);
    writer.key("id");
    writer.text(id);
    writer.key("path");
    writer.text(path);
    writer.key("exists");
    writer.value(Value(true));
    writer.key("data");
    writer.encoded(data);
}

MessageWriter DatabaseWire::writeResult(EncodedResult result)
{
    MessageWriter head;
    head.mapHeader(1);
    head.key("docs");
    head.listHeader(result.count);
    result.documents.prepend(head.take());
    return std::move(result.documents);
}

QString DatabaseWire::text(const Value &arguments, const QString &key)
{
    const Value value = arguments.toMap().value(key);
    if (!value.isString())
        throw badArgument(key, QStringLiteral("text"));
    return value.toString();
}

ValueMap DatabaseWire::map(const Value &arguments, const QString &key)
{
    const Value value = arguments.toMap().value(key);
    if (!value.isMap())
        throw badArgument(key, QStringLiteral("map"));
    return value.toMap();
}

} // namespace qv::backend
