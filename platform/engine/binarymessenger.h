#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace qv::engine {

class BinaryReplyState;

/// The answer to one message. Copies share one answer: the first send() wins, later ones are
/// ignored, and when the last copy goes away unanswered the sender receives an empty reply.
class BinaryReply
{
public:
    BinaryReply() = default;
    void send(const QByteArray &reply) const;
    bool isValid() const { return bool(m_state); }

private:
    friend class BinaryMessenger;
    explicit BinaryReply(std::shared_ptr<BinaryReplyState> state)
        : m_state(std::move(state))
    {}
    std::shared_ptr<BinaryReplyState> m_state;
};

using BinaryReplyHandler = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

/// One side of the two-sided message connection between the module and the native side.
///
/// What one side sends on a named channel reaches the handler that the other side registered
/// under that name. Delivery and replies always go through the event loop, never re-entrantly.
/// A message on a channel without a handler is answered with an empty reply; nothing throws.
/// A reply whose sender is gone is dropped.
class BinaryMessenger : public QObject
{
    Q_OBJECT
public:
    /// Two connected messengers, for the native side and for the module.
    static std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>>
    createPair();

    ~BinaryMessenger() override;

    /// Sends message on channel to the other side. onReply, when given, runs once with the
    /// answer (empty when no handler answered).
    void send(const QString &channel, const QByteArray &message,
              BinaryReplyHandler onReply = {}) const;

    /// Handles messages that the other side sends on channel; an empty handler removes it.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler);
    bool hasMessageHandler(const QString &channel) const;

private:
    BinaryMessenger() = default;
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    QPointer<BinaryMessenger> m_peer;
    QHash<QString, BinaryMessageHandler> m_handlers;
};

} // namespace qv::engine
