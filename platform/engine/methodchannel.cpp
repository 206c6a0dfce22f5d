/*
 * Method calls over the binary messenger. A call is encoded as the list [method name, arguments].
 * A reply is an envelope whose first item is 0 for success (followed by one value) or 1 for error
 * (followed by code, message and details), and an empty reply means not implemented. MethodChannel
 * sends calls with a callback (invokeMethod) or as coroutines (call, callForReply). It serves
 * incoming calls through setMethodCallHandler, which decodes each message and gives the handler a
 * MethodResponder. successValue and writeSuccessHead let large values skip a full decode or
 * encode.
 */
#include "methodchannel.h"

#include <value/messagecodec.h>

namespace qv::engine {

namespace {

constexpr qint64 envelopeSuccess = 0;
constexpr qint64 envelopeError = 1;

// Resumes the awaiting coroutine with the reply to one call.
class CallAwaitable
{
public:
    CallAwaitable(QPointer<BinaryMessenger> messenger, QString channel, QByteArray message)
        : m_messenger(std::move(messenger))
        , m_channel(std::move(channel))
        , m_message(std::move(message))
    {}

    // With no messenger the coroutine never suspends; await_resume then yields an empty reply,
    // which decode reads as not implemented.
    bool await_ready() const noexcept { return !m_messenger; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Capturing this works because the awaitable lives in the suspended coroutine's frame
        // until the reply resumes it.
        m_messenger->send(m_channel, m_message, [this, handle](const QByteArray &reply) {
            m_reply = reply;
            handle.resume();
        });
    }

    QByteArray await_resume() { return m_reply; }

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_channel;
    QByteArray m_message;
    QByteArray m_reply;
};

} // namespace

MethodResult MethodResult::success(const Value &value)
{
    MethodResult r;
    r.m_kind = Kind::Success;
    r.m_value = value;
    return r;
}

MethodResult MethodResult::failure(const MethodError &error)
{
    MethodResult r;
    r.m_kind = Kind::Error;
    r.m_error = error;
    return r;
}

// A default-constructed result's kind is already NotImplemented.
MethodResult MethodResult::notImplemented()
{
    return MethodResult();
}

QByteArray MethodResult::encode() const
{
    switch (m_kind) {
    case Kind::Success:
        return MessageCodec::encode(ValueList{Value(envelopeSuccess), m_value});
    case Kind::Error:
        return MessageCodec::encode(ValueList{Value(envelopeError), Value(m_error.code),
                                              Value(m_error.message), m_error.details});
    // Not implemented encodes as an empty array, which decode reads back as not implemented.
    case Kind::NotImplemented:
        break;
    }
    return QByteArray();
}

MethodResult MethodResult::decode(const QByteArray &reply)
{
    if (reply.isEmpty())
        return notImplemented();
    const std::optional<Value> decoded = MessageCodec::decode(reply);
    if (!decoded || !decoded->isList() || decoded->toList().isEmpty())
        return notImplemented();
    const ValueList &items = decoded->toList();
    // Each kind needs its exact size. For example, [0, v] is a success and [1, "c", "m", d] is an
    // error, while [0] or [2, x] falls through to not implemented.
    if (items[0] == Value(envelopeSuccess) && items.size() == 2)
        return success(items[1]);
    if (items[0] == Value(envelopeError) && items.size() == 4)
        return failure({items[1].toString(), items[2].toString(), items[3]});
    return notImplemented();
}

std::optional<QByteArrayView> MethodResult::successValue(QByteArrayView reply)
{
    MessageReader reader(reply);
    quint64 items = 0;
    // Only the list header and the first item are read. If the first item is 0 and more bytes
    // follow, they are the encoded second item, returned without decoding it.
    if (!reader.listHeader(&items) || items != 2)
        return std::nullopt;
    const std::optional<Value> kind = reader.value();
    if (!kind || *kind != Value(envelopeSuccess) || reader.atEnd())
        return std::nullopt;
    // The envelope's second item takes the rest of the reply.
    return reply.sliced(reader.position());
}

void MethodResult::writeSuccessHead(MessageWriter &writer)
{
    writer.listHeader(2);
    writer.value(Value(envelopeSuccess));
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{}

void MethodChannel::invokeMethod(const QString &method, const Value &arguments,
                                 ResultCallback onResult) const
{
    // Without a messenger onResult still runs once, but immediately instead of from the event
    // loop.
    if (!m_messenger) {
        if (onResult)
            onResult(MethodResult::notImplemented());
        return;
    }
    BinaryReplyHandler onReply;
    // With no onResult an empty reply handler is passed, so the reply is ignored.
    if (onResult)
        onReply = [onResult = std::move(onResult)](const QByteArray &reply) {
            onResult(MethodResult::decode(reply));
        };
    m_messenger->send(m_name, encodeCall({method, arguments}), std::move(onReply));
}

QCoro::Task<MethodResult> MethodChannel::call(QString method, Value arguments) const
{
    // Copies, so that the handle need not outlive the call. The awaitable is a named local:
    // GCC 12 destroys temporaries of a co_await expression twice.
    const MethodCall methodCall{std::move(method), std::move(arguments)};
    CallAwaitable awaitable(m_messenger, m_name, encodeCall(methodCall));
    const QByteArray reply = co_await awaitable;
    co_return MethodResult::decode(reply);
}

QCoro::Task<QByteArray> MethodChannel::callForReply(QString method, Value arguments) const
{
    const MethodCall methodCall{std::move(method), std::move(arguments)};
    CallAwaitable awaitable(m_messenger, m_name, encodeCall(methodCall));
    // The raw reply is passed through undecoded, so an empty one means nobody answered.
    QByteArray reply = co_await awaitable;
    co_return reply;
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
            MethodResponder responder(std::move(reply));
            const std::optional<MethodCall> call = decodeCall(message);
            // An undecodable message is answered with a "bad-message" error, and the handler is
            // not called.
            if (!call) {
                responder.error(QStringLiteral("bad-message"),
                                QStringLiteral("The method call could not be decoded."));
                return;
            }
            handler(*call, responder);
        });
}

QByteArray MethodChannel::encodeCall(const MethodCall &call)
{
    return MessageCodec::encode(ValueList{Value(call.method), call.arguments});
}

std::optional<MethodCall> MethodChannel::decodeCall(const QByteArray &message)
{
    const std::optional<Value> decoded = MessageCodec::decode(message);
    // A call must be exactly a two-item list whose first item is a string.
    if (!decoded || !decoded->isList() || decoded->toList().size() != 2 ||
        !decoded->toList()[0].isString())
        return std::nullopt;
    return MethodCall{decoded->toList()[0].toString(), decoded->toList()[1]};
}

} // namespace qv::engine
