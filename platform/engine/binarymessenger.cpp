/*
 * Implements the queued, answer-once reply path between two paired messengers. send() wraps the
 * caller's reply handler in a shared BinaryReplyState and queues a call to the peer's deliver() on
 * the peer's event loop. deliver() passes the reply to the channel's handler, and answering posts
 * the result back to the sender's event loop. createPair() is the only way to build messengers,
 * since the constructor is private; each holds a QPointer to the other.
 */
#include "binarymessenger.h"

#include <QMetaObject>

namespace qv::engine {

// Delivers the answer to the sender exactly once, through the sender's event loop.
class BinaryReplyState
{
public:
    BinaryReplyState(QPointer<const BinaryMessenger> sender, BinaryReplyHandler onReply)
        : m_sender(std::move(sender))
        , m_onReply(std::move(onReply))
    {}

    // When the last BinaryReply copy goes away unanswered, this sends the sender an empty reply.
    ~BinaryReplyState() { send(QByteArray()); }

    void send(const QByteArray &reply)
    {
        if (m_answered)
            return;
        // This is set before the checks, so a later send() is ignored even when this one was
        // dropped.
        m_answered = true;
        if (!m_onReply || !m_sender)
            return;
        // Qt::QueuedConnection runs the handler from the sender's event loop, never inside the
        // code that answered. Moving m_onReply out means the state can never call it a second
        // time.
        QMetaObject::invokeMethod(
            const_cast<BinaryMessenger *>(m_sender.data()),
            [handler = std::move(m_onReply), reply] { handler(reply); }, Qt::QueuedConnection);
    }

private:
    QPointer<const BinaryMessenger> m_sender;
    BinaryReplyHandler m_onReply;
    bool m_answered = false;
};

void BinaryReply::send(const QByteArray &reply) const
{
    if (m_state)
        m_state->send(reply);
}

std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>>
BinaryMessenger::createPair()
{
    std::unique_ptr<BinaryMessenger> a(new BinaryMessenger);
    std::unique_ptr<BinaryMessenger> b(new BinaryMessenger);
    a->m_peer = b.get();
    b->m_peer = a.get();
    return {std::move(a), std::move(b)};
}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::send(const QString &channel, const QByteArray &message,
                           BinaryReplyHandler onReply) const
{
    // The reply is built before the peer check so that an unpaired messenger still answers empty,
    // through the state's destructor.
    BinaryReply reply(std::make_shared<BinaryReplyState>(this, std::move(onReply)));
    if (!m_peer)
        return; // the unanswered reply answers empty when it goes out of scope
    QMetaObject::invokeMethod(
        m_peer.data(),
        [peer = m_peer, channel, message, reply] {
            if (peer)
                peer->deliver(channel, message, reply);
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply.send(QByteArray());
        return;
    }
    // A copy, so that a handler may replace or remove itself while it runs.
    const BinaryMessageHandler handler = it.value();
    // The reply is moved in. If the handler neither answers nor keeps a copy, it answers empty
    // when the handler returns.
    handler(message, std::move(reply));
}

} // namespace qv::engine
