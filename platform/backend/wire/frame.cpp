#include "frame.h"

#include <value/messagecodec.h>
#include <value/messagereader.h>
#include <vector>

namespace qv::backend {

namespace {

struct TypeName
{
    Frame::Type type;
    const char *name;
};

constexpr TypeName typeNames[] = {
    {Frame::Type::Call, "call"},   {Frame::Type::Listen, "listen"}, {Frame::Type::Cancel, "cancel"},
    {Frame::Type::Reply, "reply"}, {Frame::Type::Event, "event"},   {Frame::Type::End, "end"},
    {Frame::Type::Error, "error"},
};

QString nameOf(Frame::Type type)
{
    for (const TypeName &entry : typeNames)
        if (entry.type == type)
            return QLatin1String(entry.name);
    return {};
}

std::optional<Frame::Type> typeNamed(const QString &name)
{
    for (const TypeName &entry : typeNames)
        if (name == QLatin1String(entry.name))
            return entry.type;
    return std::nullopt;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool readText(const ValueMap &map, const char *key, QString *out, QString *error)
{
    const Value value = map.value(QLatin1String(key));
    if (!value.isString())
        return fail(error,
                    QStringLiteral("The frame's \"%1\" must be text.").arg(QLatin1String(key)));
    *out = value.toString();
    return true;
}

} // namespace

Frame Frame::call(qint64 id, const QString &channel, const QString &method, const Value &arguments)
{
    return {Type::Call, id, channel, method, arguments, {}, {}};
}

Frame Frame::listen(qint64 id, const QString &channel, const QString &method,
                    const Value &arguments)
{
    return {Type::Listen, id, channel, method, arguments, {}, {}};
}

Frame Frame::cancel(qint64 id)
{
    return {Type::Cancel, id, {}, {}, {}, {}, {}};
}

Frame Frame::reply(qint64 id, const Value &value)
{
    return {Type::Reply, id, {}, {}, value, {}, {}};
}

Frame Frame::event(qint64 id, const Value &value)
{
    return {Type::Event, id, {}, {}, value, {}, {}};
}

Frame Frame::end(qint64 id)
{
    return {Type::End, id, {}, {}, {}, {}, {}};
}

Frame Frame::error(qint64 id, const QString &code, const QString &message)
{
    return {Type::Error, id, {}, {}, {}, code, message};
}

QByteArray Frame::encode() const
{
    ValueMap map{{QStringLiteral("type"), nameOf(type)}, {QStringLiteral("id"), id}};
    switch (type) {
    case Type::Call:
    case Type::Listen:
        map.insert(QStringLiteral("channel"), channel);
        map.insert(QStringLiteral("method"), method);
        map.insert(QStringLiteral("arguments"), value);
        break;
    case Type::Reply:
    case Type::Event:
        map.insert(QStringLiteral("value"), value);
        break;
    case Type::Error:
        map.insert(QStringLiteral("code"), code);
        map.insert(QStringLiteral("message"), message);
        break;
    case Type::Cancel:
    case Type::End:
        break;
    }
    return MessageCodec::encode(map);
}

QByteArray Frame::encodeReply(qint64 id, MessageWriter value)
{
    // As encode() writes a reply: its map's entries in the same order.
    MessageWriter head;
    head.mapHeader(3);
    head.key("type");
    head.text("reply");
    head.key("id");
    head.value(Value(id));
    head.key("value");
    value.prepend(head.take());
    return value.take();
}

std::optional<Frame> Frame::decode(QByteArrayView bytes, QString *error, qint64 limit)
{
    return decode(bytes, nullptr, error, limit);
}

std::optional<Frame> Frame::decode(QByteArrayView bytes, QByteArrayView *encodedValue,
                                   QString *error, qint64 limit)
{
    if (bytes.size() > limit) {
        fail(error, QStringLiteral("The frame is larger than %1 bytes.").arg(limit));
        return std::nullopt;
    }
    // The frame's own entries are decoded; its arguments or value, when asked, only checked.
    MessageReader reader(bytes);
    quint64 count = 0;
    if (!reader.mapHeader(&count)) {
        if (MessageReader any(bytes); any.skip() && any.expectEnd())
            fail(error, QStringLiteral("A frame must be a map."));
        else
            fail(error, QStringLiteral("The frame cannot be decoded: %1").arg(reader.error()));
        return std::nullopt;
    }
    std::vector<ValueMap::Entry> entries;
    QByteArrayView valueSpan;
    QByteArrayView argumentsSpan;
    bool readable = true;
    for (quint64 i = 0; readable && i < count; ++i) {
        QString key;
        readable = reader.key(&key);
        if (!readable)
            break;
        const bool isValue = key == QLatin1String("value");
        if (encodedValue && (isValue || key == QLatin1String("arguments"))) {
            readable = reader.skip(isValue ? &valueSpan : &argumentsSpan, 1);
            entries.emplace_back(std::move(key), Value());
            continue;
        }
        std::optional<Value> decoded = reader.value(1);
        readable = decoded.has_value();
        if (readable)
            entries.emplace_back(std::move(key), std::move(*decoded));
    }
    if (!readable || !reader.expectEnd()) {
        fail(error, QStringLiteral("The frame cannot be decoded: %1").arg(reader.error()));
        return std::nullopt;
    }
    QString repeated;
    const std::optional<ValueMap> read = ValueMap::fromEntries(std::move(entries), &repeated);
    if (!read) {
        fail(error,
             QStringLiteral("The frame cannot be decoded: the key \"%1\" repeats.").arg(repeated));
        return std::nullopt;
    }
    const ValueMap &map = *read;
    Frame frame;
    QString typeText;
    if (!readText(map, "type", &typeText, error))
        return std::nullopt;
    const std::optional<Type> type = typeNamed(typeText);
    if (!type) {
        fail(error, QStringLiteral("Unknown frame type \"%1\".").arg(typeText));
        return std::nullopt;
    }
    frame.type = *type;
    const Value id = map.value(QStringLiteral("id"));
    if (!id.isInt() || id.toInt() < 0) {
        fail(error, QStringLiteral("The frame's \"id\" must be a non-negative integer."));
        return std::nullopt;
    }
    frame.id = id.toInt();
    const char *valueKey = nullptr;
    QByteArrayView span;
    switch (frame.type) {
    case Type::Call:
    case Type::Listen:
        if (!readText(map, "channel", &frame.channel, error) ||
            !readText(map, "method", &frame.method, error))
            return std::nullopt;
        valueKey = "arguments";
        span = argumentsSpan;
        break;
    case Type::Reply:
    case Type::Event:
        valueKey = "value";
        span = valueSpan;
        break;
    case Type::Error:
        if (!readText(map, "code", &frame.code, error) ||
            !readText(map, "message", &frame.message, error))
            return std::nullopt;
        break;
    case Type::Cancel:
    case Type::End:
        break;
    }
    if (encodedValue) {
        static const QByteArray encodedNull = MessageCodec::encode(Value());
        *encodedValue = span.isEmpty() ? QByteArrayView(encodedNull) : span;
    } else if (valueKey) {
        frame.value = map.value(QLatin1String(valueKey));
    }
    return frame;
}

} // namespace qv::backend
