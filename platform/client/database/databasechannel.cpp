#include "databasechannel_p.h"

#include <QRandomGenerator>
#include <algorithm>
#include <client/core/clientbinding.h>
#include <cstring>
#include <value/messagecodec.h>
#include <value/messagereader.h>
#include <value/messagewriter.h>

namespace qv::client {

namespace {

// Whether a key read in place is name; comparing a known length inline, rather than through
// the general comparison, counted among the many keys of a large result.
template<qsizetype N>
bool is(QByteArrayView key, const char (&name)[N])
{
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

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

// One document of a query result, its id, path and fields checked but kept in their
// encoding; false for anything that is not as the plugin writes documents.
bool readDocument(MessageReader &reader, DocumentSnapshot::ReplyDocuments *docs,
                  bool noteFieldNames)
{
    quint64 entries = 0;
    if (!reader.mapHeader(&entries))
        return false;
    QByteArrayView id;
    QByteArrayView path;
    bool exists = false;
    QByteArrayView fields;
    bool hasFields = false;
    for (quint64 i = 0; i < entries; ++i) {
        QByteArrayView key;
        if (!reader.key(&key))
            return false;
        if (is(key, "id")) {
            if (!reader.text(&id))
                return false;
        } else if (is(key, "path")) {
            if (!reader.text(&path))
                return false;
        } else if (is(key, "exists")) {
            const std::optional<Value> flag = reader.value(2);
            if (!flag || !flag->isBool())
                return false;
            exists = flag->toBool();
        } else {
            QByteArrayView value;
            if (!reader.skip(&value, 2))
                return false;
            quint64 count = 0;
            if (is(key, "data")) {
                if (!MessageReader(value).mapHeader(&count))
                    return false;
                fields = value;
                hasFields = true;
            }
        }
    }
    if (exists && hasFields) {
        if (noteFieldNames)
            noteNames(fields, &docs->names());
        docs->addEncoded(id, path, fields);
    } else {
        docs->add(DocumentSnapshot(MessageReader::decodedText(id), MessageReader::decodedText(path),
                                   exists, {}));
    }
    return true;
}

// The bytes around a document's id, path and fields as the plugin writes every document (see
// DatabaseWire::writeDocument()): comparing them whole, rather than reading the document key by
// key, took most of the time of reading a large result that the fields left.
struct PlainDocument
{
    QByteArray beforeId;
    QByteArray beforePath;
    QByteArray beforeFields;
    char mapTag;

    PlainDocument()
    {
        const auto written = [](const auto &write) {
            MessageWriter writer;
            write(writer);
            return writer.take();
        };
        // A text's tag is what its encoding holds before the size.
        const char textTag = MessageCodec::encode(Value(QString())).front();
        mapTag = MessageCodec::encode(Value(ValueMap())).front();
        beforeId = written([](MessageWriter &w) {
                       w.mapHeader(4);
                       w.key("id");
                   }) +
                   textTag;
        beforePath = written([](MessageWriter &w) { w.key("path"); }) + textTag;
        beforeFields = written([](MessageWriter &w) {
            w.key("exists");
            w.value(Value(true));
            w.key("data");
        });
    }
};

// Reads a document at the start of bytes written as PlainDocument has it, its id and path plain
// ASCII, and checks its fields as readDocument() does; how many bytes it took, or 0 for any
// other document, which readDocument() then reads.
qsizetype readPlainDocument(QByteArrayView bytes, DocumentSnapshot::ReplyDocuments *docs,
                            bool noteFieldNames)
{
    static const PlainDocument plain;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    const auto literal = [&](const QByteArray &expected) {
        if (end - at < expected.size() ||
            std::memcmp(at, expected.data(), size_t(expected.size())) != 0)
            return false;
        at += expected.size();
        return true;
    };
    // Sizes below 128 take one byte.
    const auto shortText = [&](QByteArrayView *text) {
        if (at == end || quint8(*at) >= 0x80 || quint8(*at) > end - at - 1)
            return false;
        *text = QByteArrayView(at + 1, quint8(*at));
        at += 1 + text->size();
        return MessageReader::isAscii(*text);
    };
    QByteArrayView id;
    QByteArrayView path;
    if (!literal(plain.beforeId) || !shortText(&id) || !literal(plain.beforePath) ||
        !shortText(&path) || !literal(plain.beforeFields))
        return 0;
    MessageReader reader(QByteArrayView(at, end - at));
    QByteArrayView fields;
    if (!reader.skip(&fields, 2) || fields.front() != plain.mapTag)
        return 0;
    if (noteFieldNames)
        noteNames(fields, &docs->names());
    docs->addEncoded(id, path, fields);
    return (at - bytes.data()) + fields.size();
}

std::optional<QuerySnapshot> readEncodedSnapshot(const QByteArray &reply, QByteArrayView value)
{
    MessageReader reader(value);
    quint64 entries = 0;
    if (!reader.mapHeader(&entries))
        return std::nullopt;
    DocumentSnapshot::ReplyDocuments docs(reply);
    for (quint64 i = 0; i < entries; ++i) {
        QByteArrayView key;
        if (!reader.key(&key))
            return std::nullopt;
        if (!is(key, "docs")) {
            if (!reader.skip(nullptr, 1))
                return std::nullopt;
            continue;
        }
        quint64 count = 0;
        if (!reader.listHeader(&count))
            return std::nullopt;
        // A document as the plugin writes it takes a few dozen bytes: a count beyond what the
        // bytes left could hold is not reserved in full.
        constexpr qsizetype leastDocumentBytes = 32;
        docs.reserve(qsizetype(
            std::min(count, quint64((value.size() - reader.position()) / leastDocumentBytes))));
        // The first documents name what the others of a result of one kind hold.
        constexpr quint64 namingDocuments = 16;
        for (quint64 d = 0; d < count; ++d) {
            if (const qsizetype read = readPlainDocument(reader.rest(), &docs, d < namingDocuments))
                reader.advance(read);
            else if (!readDocument(reader, &docs, d < namingDocuments))
                return std::nullopt;
        }
    }
    if (!reader.expectEnd())
        return std::nullopt;
    return QuerySnapshot(docs.take());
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
