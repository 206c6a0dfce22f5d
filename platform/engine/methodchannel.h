#pragma once

#include "binarymessenger.h"

#include <QCoroTask>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <value/messagewriter.h>
#include <value/value.h>

namespace qv::engine {

struct MethodCall
{
    QString method;
    Value arguments;
};

struct MethodError
{
    QString code;
    QString message;
    Value details;
};

/// The outcome of a method call: a value, an error, or no answer (nobody handles the channel or
/// the method).
class MethodResult
{
public:
    enum class Kind
    {
        Success,
        Error,
        NotImplemented
    };

    static MethodResult success(const Value &value = {});
    static MethodResult failure(const MethodError &error);
    static MethodResult notImplemented();

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    bool isError() const { return m_kind == Kind::Error; }
    bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }
    const Value &value() const { return m_value; }
    const MethodError &error() const { return m_error; }

    QByteArray encode() const;
    /// Decodes a reply envelope; an empty or undecodable reply is "not implemented".
    static MethodResult decode(const QByteArray &reply);
    /// The value of a success reply, still encoded, for callers that read it in their own
    /// way; std::nullopt for any other reply, which decode() then reads. The value is not
    /// checked here: its reader checks it.
    static std::optional<QByteArrayView> successValue(QByteArrayView reply);
    /// Starts a success reply: the caller writes its one value next.
    static void writeSuccessHead(MessageWriter &writer);

private:
    Kind m_kind = Kind::NotImplemented;
    Value m_value;
    MethodError m_error;
};

/// Answers one method call. Copies share the answer; only the first one counts, and a call left
/// unanswered is answered "not implemented".
class MethodResponder
{
public:
    explicit MethodResponder(BinaryReply reply)
        : m_reply(std::move(reply))
    {}
    void success(const Value &value = {}) const
    {
        m_reply.send(MethodResult::success(value).encode());
    }
    void error(const QString &code, const QString &message, const Value &details = {}) const
    {
        m_reply.send(MethodResult::failure({code, message, details}).encode());
    }
    /// Answers with a value written already, for large values that are in their encoding
    /// already; a writer made with headroom takes the reply's head without a copy.
    void success(MessageWriter value) const
    {
        MessageWriter head;
        MethodResult::writeSuccessHead(head);
        value.prepend(head.take());
        m_reply.send(value.take());
    }
    void notImplemented() const { m_reply.send(QByteArray()); }

private:
    BinaryReply m_reply;
};

/// A named channel for method calls with Value arguments and results.
///
/// The channel object is a light handle: it may be copied, and a call in flight does not need
/// the handle to stay alive.
class MethodChannel
{
public:
    using Handler = std::function<void(const MethodCall &call, MethodResponder responder)>;
    using ResultCallback = std::function<void(const MethodResult &result)>;

    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    /// Calls method; onResult runs once, later, from the event loop.
    void invokeMethod(const QString &method, const Value &arguments,
                      ResultCallback onResult = {}) const;

    /// Awaitable form of invokeMethod().
    QCoro::Task<MethodResult> call(QString method, Value arguments = {}) const;
    /// call() giving the reply as it came (empty when nobody answered), for callers that
    /// read a large result without decoding all of it at once.
    QCoro::Task<QByteArray> callForReply(QString method, Value arguments = {}) const;

    /// Serves calls that the other side makes on this channel; an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

    static QByteArray encodeCall(const MethodCall &call);
    static std::optional<MethodCall> decodeCall(const QByteArray &message);

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
};

} // namespace qv::engine
