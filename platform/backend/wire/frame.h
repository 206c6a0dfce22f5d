#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <value/messagewriter.h>
#include <value/value.h>

namespace qv::backend {

/// One WebSocket message between a remote client and quorvel-server: a plugin's method call,
/// the start or end of one of its streams, or the answer to one of those.
///
/// On the wire a frame is a map in the standard message codec:
///     {"type": "call", "id": n, "channel": "quorvel/database", "method": "get", "arguments": v}
///     {"type": "listen", "id": n, "channel": ..., "method": ..., "arguments": v}
///     {"type": "cancel", "id": n}
///     {"type": "reply", "id": n, "value": v}          answers a call
///     {"type": "event", "id": n, "value": v}          one event of a stream
///     {"type": "end", "id": n}                         a stream ended
///     {"type": "error", "id": n, "code": c, "message": m}
/// The client picks the ids (positive, unique among its open requests). An error answers a call,
/// refuses or ends a stream, or, with id 0, reports a frame that could not be read at all.
struct Frame
{
    enum class Type
    {
        Call,
        Listen,
        Cancel,
        Reply,
        Event,
        End,
        Error
    };

    Type type = Type::Call;
    qint64 id = 0;
    QString channel;
    QString method;
    /// Arguments of a call or listen; the value of a reply or event.
    Value value;
    QString code;
    QString message;

    /// The largest frame a client sends and the server accepts: a storage chunk and its
    /// envelope fit easily.
    static constexpr qint64 maxSize = 4 * 1024 * 1024;
    /// The largest frame the server sends and a client accepts. A query's answer can be far
    /// larger than anything a client sends; this stays well under a connection's default bound
    /// of unread answers.
    static constexpr qint64 maxAnswerSize = 16 * 1024 * 1024;
    /// The payload of one storage transfer frame.
    static constexpr qint64 chunkSize = 1024 * 1024;

    static Frame call(qint64 id, const QString &channel, const QString &method,
                      const Value &arguments);
    static Frame listen(qint64 id, const QString &channel, const QString &method,
                        const Value &arguments);
    static Frame cancel(qint64 id);
    static Frame reply(qint64 id, const Value &value);
    static Frame event(qint64 id, const Value &value);
    static Frame end(qint64 id);
    static Frame error(qint64 id, const QString &code, const QString &message);

    QByteArray encode() const;
    /// The bytes of reply(id, v).encode() for the value v that value holds written already, so
    /// that a large answer is not decoded only to be encoded again. A writer made with
    /// headroom takes the frame's head without a copy.
    static QByteArray encodeReply(qint64 id, MessageWriter value);
    /// Room enough before a value for encodeReply()'s head.
    static constexpr qsizetype replyHeadroom = 40;

    /// Reads one frame. Untrusted bytes are safe: anything larger than limit, undecodable or
    /// not shaped as a frame gives nothing and the reason in error. Clients read the server's
    /// frames with maxAnswerSize as the limit.
    static std::optional<Frame> decode(QByteArrayView bytes, QString *error = nullptr,
                                       qint64 limit = maxSize);
    /// decode(), but the arguments or value stay in their encoding, checked as decode() checks
    /// them, for receivers that pass them on: encodedValue then views them in bytes (the
    /// encoding of null when the frame has none) and the frame's value is null.
    static std::optional<Frame> decode(QByteArrayView bytes, QByteArrayView *encodedValue,
                                       QString *error = nullptr, qint64 limit = maxSize);

    friend bool operator==(const Frame &, const Frame &) = default;
};

} // namespace qv::backend
