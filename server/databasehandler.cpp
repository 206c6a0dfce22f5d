#include "databasehandler.h"

#include "remotefailure.h"
#include "servercontext.h"

#include <backend/database/abstractdocumentstore.h>
#include <backend/wire/databasewire.h>
#include <backend/wire/frame.h>
#include <value/messagereader.h>
#include <vector>

namespace qv::server {

namespace {

std::optional<ValueMap> dataOf(const backend::StoredDocument &document)
{
    if (!document.exists)
        return std::nullopt;
    return document.data;
}

// Of a document as stored, only the given top-level fields, decoded; a field that cannot be
// read is left out, which the checks take as missing.
ValueMap fieldsOf(QByteArrayView data, const QList<QByteArray> &wanted)
{
    ValueMap fields;
    if (wanted.isEmpty())
        return fields;
    MessageReader reader(data);
    quint64 count = 0;
    if (!reader.mapHeader(&count))
        return fields;
    for (quint64 i = 0; i < count; ++i) {
        QByteArrayView key;
        if (!reader.key(&key))
            break;
        if (!wanted.contains(key)) {
            if (!reader.skip(nullptr, 1))
                break;
            continue;
        }
        const std::optional<Value> value = reader.value(1);
        if (!value)
            break;
        fields.insert(QString::fromUtf8(key), *value);
    }
    return fields;
}

MessageWriter answerOf(const Value &value)
{
    MessageWriter writer(backend::Frame::replyHeadroom);
    writer.value(value);
    return writer;
}

} // namespace

DatabaseHandler::DatabaseHandler(ServerContext &context)
    : m_context(context)
{}

backend::QueryResult DatabaseHandler::readable(const AccessRules &rules, const Principal &principal,
                                               const backend::QueryResult &found, int limit)
{
    backend::QueryResult result;
    for (const backend::StoredDocument &document : found) {
        if (limit > 0 && result.size() >= limit)
            break;
        if (rules.mayRead(principal, document.path, document.data))
            result.append(document);
    }
    return result;
}

void DatabaseHandler::write(const Principal &principal, const QString &method,
                            const Value &arguments)
{
    backend::AbstractDocumentStore &store = *m_context.backend().documents;
    const QString path = backend::DatabaseWire::text(arguments, QStringLiteral("path"));
    const bool remove = method == QLatin1String("delete");
    const ValueMap data =
        remove ? ValueMap() : backend::DatabaseWire::map(arguments, QStringLiteral("data"));
    const AccessRules rules = m_context.rules();
    if (!AccessRules::ruleFor(path.section(QLatin1Char('/'), 0, -2)))
        throw failures::permissionDenied();
    const std::optional<ValueMap> before = dataOf(store.get(path));
    std::optional<ValueMap> after;
    if (method == QLatin1String("set")) {
        after = data;
    } else if (method == QLatin1String("update")) {
        after = before.value_or(ValueMap());
        for (const auto &[field, value] : data)
            after->insert(field, value);
    }
    // An update of a missing document is checked as its creation, so that "not-found" comes
    // only to those who could have written it.
    if (!rules.mayWrite(principal, path, before, after))
        throw failures::permissionDenied();
    if (method == QLatin1String("set"))
        store.set(path, data);
    else if (method == QLatin1String("update"))
        store.update(path, data);
    else
        store.remove(path);
}

MessageWriter DatabaseHandler::call(const Principal &principal, const QString &method,
                                    const Value &arguments)
{
    backend::AbstractDocumentStore &store = *m_context.backend().documents;
    if (method == QLatin1String("set") || method == QLatin1String("update") ||
        method == QLatin1String("delete")) {
        write(principal, method, arguments);
        return answerOf({});
    }
    if (method == QLatin1String("get")) {
        const QString path = backend::DatabaseWire::text(arguments, QStringLiteral("path"));
        if (!AccessRules::ruleFor(path.section(QLatin1Char('/'), 0, -2)))
            throw failures::permissionDenied();
        const backend::StoredDocument document = store.get(path);
        if (!m_context.rules().mayRead(principal, path, dataOf(document)))
            throw failures::permissionDenied();
        return answerOf(backend::DatabaseWire::encodeDocument(document));
    }
    if (method == QLatin1String("query"))
        return query(principal, arguments);
    if (method == QLatin1String("newId"))
        return answerOf(backend::AbstractDocumentStore::newId());
    throw failures::unimplemented(QStringLiteral("The database has no method \"%1\".").arg(method));
}

backend::DocumentQuery DatabaseHandler::permittedQuery(const Principal &principal,
                                                       const Value &arguments, int *limit) const
{
    backend::DocumentQuery query = backend::DatabaseWire::decodeQuery(arguments);
    query.validate();
    if (!m_context.rules().mayQuery(principal, query.collection()))
        throw failures::permissionDenied();
    // The store is asked for every match: the limit counts the readable ones alone.
    *limit = query.limit();
    query.setLimit(0);
    return query;
}

MessageWriter DatabaseHandler::query(const Principal &principal, const Value &arguments)
{
    int limit = 0;
    backend::DocumentQuery query = permittedQuery(principal, arguments, &limit);
    QList<QByteArray> wanted;
    for (const QString &field : AccessRules::fieldsToCheck(query.collection()))
        wanted.append(field.toUtf8());

    // Every document goes into the answer as the store keeps it; of its fields only those that
    // the checks look at are decoded. The refused ones are taken out afterwards, as the checks
    // of all documents read the cases they name together.
    backend::DatabaseWire::EncodedResult written;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    backend::QueryResult checked;
    QByteArray path = query.collection().toUtf8() + '/';
    const qsizetype prefix = path.size();
    m_context.backend().documents->queryEncoded(query, [&](QByteArrayView id, QByteArrayView data) {
        path.truncate(prefix);
        path.append(id);
        const qsizetype from = written.documents.size();
        backend::DatabaseWire::writeDocument(written.documents, id, path, data);
        spans.emplace_back(from, written.documents.size());
        checked.append(
            {QString::fromUtf8(id), QString::fromUtf8(path), true, fieldsOf(data, wanted)});
    });
    const AccessRules rules = m_context.rules(AccessRules::readsToCheck(checked));
    std::vector<bool> keep(checked.size(), false);
    quint64 count = 0;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        if (limit > 0 && count >= quint64(limit))
            break;
        const backend::StoredDocument &document = checked[i];
        keep[size_t(i)] = rules.mayRead(principal, document.path, document.data);
        count += keep[size_t(i)] ? 1 : 0;
    }
    if (count < quint64(checked.size())) {
        backend::DatabaseWire::EncodedResult kept;
        const QByteArrayView all = written.documents.written();
        for (size_t i = 0; i < spans.size(); ++i)
            if (keep[i])
                kept.documents.encoded(
                    all.sliced(spans[i].first, spans[i].second - spans[i].first));
        written = std::move(kept);
    }
    written.count = count;
    return backend::DatabaseWire::writeResult(std::move(written));
}

std::unique_ptr<backend::LiveQuery>
DatabaseHandler::listen(const Principal &principal, const QString &method, const Value &arguments,
                        EventHandler onEvent, ErrorHandler onError)
{
    if (method != QLatin1String("query"))
        throw failures::unimplemented(
            QStringLiteral("The database has no stream \"%1\".").arg(method));
    int limit = 0;
    backend::DocumentQuery query = permittedQuery(principal, arguments, &limit);
    // Filtering may leave a result unchanged although the store's changed: send only changes.
    auto last = std::make_shared<std::optional<backend::QueryResult>>();
    return m_context.backend().documents->subscribe(
        query,
        [this, principal, limit, last, onEvent](const backend::QueryResult &found) {
            backend::QueryResult result = readable(
                m_context.deliveryRules(AccessRules::readsToCheck(found)), principal, found, limit);
            if (*last && **last == result)
                return;
            *last = result;
            onEvent(backend::DatabaseWire::encodeResult(result));
        },
        std::move(onError));
}

} // namespace qv::server
