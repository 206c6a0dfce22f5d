#include "documentreference.h"

#include "collectionreference.h"
#include "databasechannel_p.h"

namespace qv::client {

namespace {

QCoro::Task<DocumentSnapshot> fetchDocument(Value arguments)
{
    const Value result =
        co_await DatabaseChannel::call(QStringLiteral("get"), std::move(arguments));
    co_return DatabaseChannel::decodeDocument(result);
}

} // namespace

DocumentReference::DocumentReference(QString path)
    : m_path(std::move(path))
{}

QString DocumentReference::id() const
{
    return m_path.section(QLatin1Char('/'), -1);
}

CollectionReference DocumentReference::collection(const QString &path) const
{
    return CollectionReference(m_path + QLatin1Char('/') + path);
}

QCoro::Task<void> DocumentReference::set(const ValueMap &data) const
{
    const Value arguments =
        ValueMap{{QStringLiteral("path"), m_path}, {QStringLiteral("data"), data}};
    return DatabaseChannel::callVoid(QStringLiteral("set"), arguments);
}

QCoro::Task<void> DocumentReference::update(const ValueMap &data) const
{
    const Value arguments =
        ValueMap{{QStringLiteral("path"), m_path}, {QStringLiteral("data"), data}};
    return DatabaseChannel::callVoid(QStringLiteral("update"), arguments);
}

QCoro::Task<void> DocumentReference::remove() const
{
    const Value arguments = ValueMap{{QStringLiteral("path"), m_path}};
    return DatabaseChannel::callVoid(QStringLiteral("delete"), arguments);
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    const Value arguments = ValueMap{{QStringLiteral("path"), m_path}};
    return fetchDocument(arguments);
}

} // namespace qv::client
