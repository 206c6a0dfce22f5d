#include "databasechannel_p.h"

#include <QRandomGenerator>
#include <client/core/clientbinding.h>
#include <value/messagereader.h>

namespace qv::client {

namespace {

// One document of a query result, its fields checked but kept in their encoding; false for
// anything that is not as the plugin writes documents.
// Notes the top-level field names of checked encoded fields.
void noteNames(QByteArrayView fields, DocumentSnapshot::FieldNames *names)
{
    MessageReader reader(fields);
    quint64 count = 0;
    reader.mapHeader(&count);
    for (quint64 i = 0; i < count; ++i) {
        QByteArrayView key;
        if (!reader.key(&key) || !reader.skip(nullptr, 1))
            return;
        names->note(key);
    }
}

bool readDocument(MessageReader &reader, const QByteArray &reply, qsizetype base,
                  const std::shared_ptr<DocumentSnapshot::FieldNames> &names,
                  QList<DocumentSnapshot> *docs)
{
    quint64 entries = 0;
    if (!reader.mapHeader(&entries))
        return false;
    QString id;
    QString path;
    bool exists = false;
    QByteArrayView fields;
    qsizetype fieldsAt = -1;
    for (quint64 i = 0; i < entries; ++i) {
        QByteArrayView key;
        if (!reader.key(&key))
            return false;
        if (key == "id" || key == "path") {
            if (!reader.text(key == "id" ? &id : &path))
                return false;
        } else if (key == "exists") {
            const std::optional<Value> flag = reader.value(2);
            if (!flag || !flag->isBool())
                return false;
            exists = flag->toBool();
        } else {
            const qsizetype at = reader.position();
            QByteArrayView value;
            if (!reader.skip(&value, 2))
                return false;
            quint64 count = 0;
            if (key == "data") {
                if (!MessageReader(value).mapHeader(&count))
                    return false;
                fields = value;
                fieldsAt = base + at;
            }
        }
    }
    if (!exists)
        docs->append(DocumentSnapshot(std::move(id), std::move(path), false, {}));
    else if (fieldsAt >= 0) {
        // The first documents name what the others of a result of one kind hold.
        constexpr qsizetype namingDocuments = 16;
        if (docs->size() < namingDocuments)
            noteNames(fields, names.get());
        docs->append(DocumentSnapshot::fromEncoded(std::move(id), std::move(path), reply, fieldsAt,
                                                   fields.size(), names));
    } else
        docs->append(DocumentSnapshot(std::move(id), std::move(path), true, {}));
    return true;
}

std::optional<QuerySnapshot> readEncodedSnapshot(const QByteArray &reply, QByteArrayView value)
{
    const qsizetype base = reply.size() - value.size();
    MessageReader reader(value);
    quint64 entries = 0;
    if (!reader.mapHeader(&entries))
        return std::nullopt;
    QList<DocumentSnapshot> docs;
    const auto names = std::make_shared<DocumentSnapshot::FieldNames>();
    for (quint64 i = 0; i < entries; ++i) {
        QByteArrayView key;
        if (!reader.key(&key))
            return std::nullopt;
        if (key != "docs") {
            if (!reader.skip(nullptr, 1))
                return std::nullopt;
            continue;
        }
        quint64 count = 0;
        if (!reader.listHeader(&count))
            return std::nullopt;
        docs.reserve(qsizetype(count));
        for (quint64 d = 0; d < count; ++d) {
            if (!readDocument(reader, reply, base, names, &docs))
                return std::nullopt;
        }
    }
    if (!reader.expectEnd())
        return std::nullopt;
    return QuerySnapshot(std::move(docs));
}

} // namespace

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

QCoro::Task<QByteArray> DatabaseChannel::callForReply(QString method, Value arguments)
{
    const engine::MethodChannel channel(ClientBinding::messenger(), name);
    QByteArray reply = co_await channel.callForReply(std::move(method), std::move(arguments));
    co_return reply;
}

QuerySnapshot DatabaseChannel::readQuerySnapshot(const QByteArray &reply)
{
    if (const std::optional<QByteArrayView> value = engine::MethodResult::successValue(reply)) {
        if (std::optional<QuerySnapshot> snapshot = readEncodedSnapshot(reply, *value))
            return std::move(*snapshot);
    }
    // Anything else is read as any reply is, with its failures.
    const engine::MethodResult result = engine::MethodResult::decode(reply);
    if (!result.isSuccess())
        throw failure(result);
    return decodeQuerySnapshot(result.value());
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
