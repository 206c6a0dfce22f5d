#include "serverdocumentstore.h"

#include "serverlink.h"

#include <backend/wire/databasewire.h>
#include <chrono>

namespace qv::emulators {

namespace {

const QString databaseChannel = QStringLiteral("quorvel/database");

} // namespace

ServerDocumentStore::ServerDocumentStore(Options options)
    : m_timeoutMs(options.timeoutMs)
{
    m_link = new ServerLink(options.serverUrl, options.caFile, options.credential);
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("server link"));
    m_thread.start();
}

ServerDocumentStore::~ServerDocumentStore()
{
    m_thread.quit();
    m_thread.wait();
}

Value ServerDocumentStore::call(const QString &method, const Value &arguments)
{
    auto promise = std::make_shared<std::promise<ServerAnswer>>();
    std::future<ServerAnswer> answer = promise->get_future();
    QMetaObject::invokeMethod(m_link, [link = m_link, method, arguments, promise] {
        link->call(databaseChannel, method, arguments, promise);
    });
    if (answer.wait_for(std::chrono::milliseconds(m_timeoutMs)) != std::future_status::ready)
        throw backend::DatabaseError(QStringLiteral("unavailable"),
                                     QStringLiteral("The server did not answer in time."));
    const ServerAnswer result = answer.get();
    if (result.failed())
        throw backend::DatabaseError(result.code, result.message);
    return result.value;
}

void ServerDocumentStore::set(const QString &path, const ValueMap &data)
{
    checkData(data);
    call(QStringLiteral("set"),
         ValueMap{{QStringLiteral("path"), path}, {QStringLiteral("data"), data}});
}

void ServerDocumentStore::update(const QString &path, const ValueMap &data)
{
    checkData(data);
    call(QStringLiteral("update"),
         ValueMap{{QStringLiteral("path"), path}, {QStringLiteral("data"), data}});
}

void ServerDocumentStore::remove(const QString &path)
{
    call(QStringLiteral("delete"), ValueMap{{QStringLiteral("path"), path}});
}

backend::StoredDocument ServerDocumentStore::get(const QString &path)
{
    return backend::DatabaseWire::decodeDocument(
        call(QStringLiteral("get"), ValueMap{{QStringLiteral("path"), path}}));
}

backend::QueryResult ServerDocumentStore::query(const backend::DocumentQuery &query)
{
    query.validate();
    return backend::DatabaseWire::decodeResult(
        call(QStringLiteral("query"), backend::DatabaseWire::encodeQuery(query)));
}

std::unique_ptr<backend::LiveQuery>
ServerDocumentStore::subscribe(const backend::DocumentQuery &, backend::LiveQuery::ResultHandler,
                               backend::LiveQuery::ErrorHandler)
{
    throw backend::DatabaseError(QStringLiteral("unimplemented"),
                                 QStringLiteral("The payment back end reads no live queries."));
}

void ServerDocumentStore::detach(backend::LiveQuery *) {}

bool ServerDocumentStore::isActive(const backend::LiveQuery *) const
{
    return false;
}

} // namespace qv::emulators
