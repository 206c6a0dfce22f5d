#include "databasehandler.h"

#include "remotefailure.h"
#include "servercontext.h"

#include <backend/database/abstractdocumentstore.h>
#include <backend/wire/databasewire.h>

namespace qv::server {

namespace {

std::optional<ValueMap> dataOf(const backend::StoredDocument &document)
{
    if (!document.exists)
        return std::nullopt;
    return document.data;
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

Value DatabaseHandler::call(const Principal &principal, const QString &method,
                            const Value &arguments)
{
    backend::AbstractDocumentStore &store = *m_context.backend().documents;
    if (method == QLatin1String("set") || method == QLatin1String("update") ||
        method == QLatin1String("delete")) {
        write(principal, method, arguments);
        return {};
    }
    if (method == QLatin1String("get")) {
        const QString path = backend::DatabaseWire::text(arguments, QStringLiteral("path"));
        if (!AccessRules::ruleFor(path.section(QLatin1Char('/'), 0, -2)))
            throw failures::permissionDenied();
        const backend::StoredDocument document = store.get(path);
        if (!m_context.rules().mayRead(principal, path, dataOf(document)))
            throw failures::permissionDenied();
        return backend::DatabaseWire::encodeDocument(document);
    }
    if (method == QLatin1String("query")) {
        backend::DocumentQuery query = backend::DatabaseWire::decodeQuery(arguments);
        query.validate();
        if (!m_context.rules().mayQuery(principal, query.collection()))
            throw failures::permissionDenied();
        const int limit = query.limit();
        query.setLimit(0);
        const backend::QueryResult found = store.query(query);
        // The cases that the checks look at, read together rather than one by one.
        return backend::DatabaseWire::encodeResult(
            readable(m_context.rules(AccessRules::readsToCheck(found)), principal, found, limit));
    }
    if (method == QLatin1String("newId"))
        return backend::AbstractDocumentStore::newId();
    throw failures::unimplemented(QStringLiteral("The database has no method \"%1\".").arg(method));
}

std::unique_ptr<backend::LiveQuery>
DatabaseHandler::listen(const Principal &principal, const QString &method, const Value &arguments,
                        EventHandler onEvent, ErrorHandler onError)
{
    if (method != QLatin1String("query"))
        throw failures::unimplemented(
            QStringLiteral("The database has no stream \"%1\".").arg(method));
    backend::DocumentQuery query = backend::DatabaseWire::decodeQuery(arguments);
    query.validate();
    if (!m_context.rules().mayQuery(principal, query.collection()))
        throw failures::permissionDenied();
    const int limit = query.limit();
    query.setLimit(0);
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
