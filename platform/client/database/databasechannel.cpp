#include "databasechannel_p.h"

#include <QRandomGenerator>
#include <client/core/clientbinding.h>

namespace qv::client {

const QString DatabaseChannel::name = QStringLiteral("quorvel/database");
const QString DatabaseChannel::plugin = QStringLiteral("database");

QCoro::Task<Value> DatabaseChannel::call(QString method, Value arguments)
{
    const engine::MethodChannel channel(ClientBinding::messenger(), name);
    const engine::MethodResult result =
        co_await channel.call(std::move(method), std::move(arguments));
    if (!result.isSuccess())
        throw failure(result);
    co_return result.value();
}

QCoro::Task<void> DatabaseChannel::callVoid(QString method, Value arguments)
{
    co_await call(std::move(method), std::move(arguments));
}

BackendError DatabaseChannel::failure(const engine::MethodResult &result)
{
    if (result.isError())
        return failure(result.error());
    return BackendError(plugin, QStringLiteral("unavailable"),
                        QStringLiteral("The database service is not available."));
}

BackendError DatabaseChannel::failure(const engine::MethodError &error)
{
    return BackendError(plugin, error.code, error.message);
}

DocumentSnapshot DatabaseChannel::decodeDocument(const Value &value)
{
    const ValueMap &map = value.toMap();
    return DocumentSnapshot(
        map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("path")).toString(),
        map.value(QStringLiteral("exists")).toBool(), map.value(QStringLiteral("data")).toMap());
}

QuerySnapshot DatabaseChannel::decodeQuerySnapshot(const Value &value)
{
    QList<DocumentSnapshot> docs;
    const ValueList &items = value.toMap().value(QStringLiteral("docs")).toList();
    docs.reserve(items.size());
    for (const Value &item : items)
        docs.append(decodeDocument(item));
    return QuerySnapshot(std::move(docs));
}

QString DatabaseChannel::generateId()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr quint32 alphabetSize = sizeof(alphabet) - 1;
    // Bytes at or above the largest multiple of the alphabet size are drawn again, so that
    // every character is equally likely.
    constexpr quint32 unbiasedBound = 256 - 256 % alphabetSize;
    QString id;
    id.reserve(20);
    QRandomGenerator *random = QRandomGenerator::system();
    while (id.size() < 20) {
        const quint32 byte = random->generate() & 0xffu;
        if (byte < unbiasedBound)
            id.append(QLatin1Char(alphabet[byte % alphabetSize]));
    }
    return id;
}

} // namespace qv::client
