#include "frame.h"

#include <value/messagecodec.h>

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

std::optional<Frame> Frame::decode(const QByteArray &bytes, QString *error)
{
    if (bytes.size() > maxSize) {
        fail(error, QStringLiteral("The frame is larger than %1 bytes.").arg(maxSize));
        return std::nullopt;
    }
    QString reason;
    const std::optional<Value> decoded = MessageCodec::decode(bytes, &reason);
    if (!decoded) {
        fail(error, QStringLiteral("The frame cannot be decoded: %1").arg(reason));
        return std::nullopt;
    }
    if (!decoded->isMap()) {
        fail(error, QStringLiteral("A frame must be a map."));
        return std::nullopt;
    }
    const ValueMap &map = decoded->toMap();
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
    switch (frame.type) {
    case Type::Call:
    case Type::Listen:
        if (!readText(map, "channel", &frame.channel, error) ||
            !readText(map, "method", &frame.method, error))
            return std::nullopt;
        frame.value = map.value(QStringLiteral("arguments"));
        break;
    case Type::Reply:
    case Type::Event:
        frame.value = map.value(QStringLiteral("value"));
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
    return frame;
}

} // namespace qv::backend
