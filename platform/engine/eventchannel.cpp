/*
 * Event streams built on method channels and the binary messenger. A listener's
 * EventChannel::listen installs a handler for event envelopes and then sends a "listen" call. On
 * the native side, setStreamHandler answers "listen" and "cancel", giving each accepted listen an
 * EventSinkState that all its EventSink copies share. Events travel as encoded MethodResult
 * envelopes, and an empty message marks the end of the stream. EventSubscription records whether
 * the listener still wants events, and sends "cancel" when it is cancelled or destroyed.
 */
#include "eventchannel.h"

#include <value/messagecodec.h>

namespace qv::engine {

namespace {

const QString listenMethod = QStringLiteral("listen");
const QString cancelMethod = QStringLiteral("cancel");

} // namespace

// State shared by every copy of one EventSink. Once deactivated (by end, a replacing listen or a
// cancel) sends stop, and they also stop once the messenger is destroyed.
class EventSinkState
{
public:
    EventSinkState(QPointer<BinaryMessenger> messenger, QString channel)
        : m_messenger(std::move(messenger))
        , m_channel(std::move(channel))
    {}

    void send(const QByteArray &envelope)
    {
        if (!m_active || !m_messenger)
            return;
        m_messenger->send(m_channel, envelope);
    }

    void end()
    {
        // The empty end marker is sent before deactivating, because send does nothing once the
        // state is inactive.
        send(QByteArray());
        m_active = false;
    }

    void deactivate() { m_active = false; }
    bool isActive() const { return m_active && m_messenger; }

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_channel;
    bool m_active = true;
};

void EventSink::success(const Value &event) const
{
    if (m_state)
        m_state->send(MethodResult::success(event).encode());
}

void EventSink::error(const QString &code, const QString &message, const Value &details) const
{
    if (m_state)
        m_state->send(MethodResult::failure({code, message, details}).encode());
}

void EventSink::endOfStream() const
{
    if (m_state)
        m_state->end();
}

bool EventSink::isActive() const
{
    return m_state && m_state->isActive();
}

EventSubscription::EventSubscription(BinaryMessenger *messenger, QString channel, Value arguments,
                                     EventCallbacks callbacks)
    : m_messenger(messenger)
    , m_channel(std::move(channel))
    , m_arguments(std::move(arguments))
    , m_callbacks(std::move(callbacks))
{}

EventSubscription::~EventSubscription()
{
    cancel();
}

void EventSubscription::cancel()
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_messenger)
        return;
    // The handler is removed first so no further event reaches this subscription; the cancel call
    // carries the original listen arguments.
    m_messenger->setMessageHandler(m_channel, {});
    MethodChannel(m_messenger, m_channel).invokeMethod(cancelMethod, m_arguments);
}

void EventSubscription::handleEnvelope(const QByteArray &message)
{
    if (!m_active)
        return;
    // An empty message ends the stream: the handler is removed and onDone runs once, and m_active
    // stays false so later envelopes are ignored.
    if (message.isEmpty()) {
        m_active = false;
        if (m_messenger)
            m_messenger->setMessageHandler(m_channel, {});
        if (m_callbacks.onDone)
            m_callbacks.onDone();
        return;
    }
    // A result that is neither success nor error, as from an undecodable envelope, is dropped.
    const MethodResult event = MethodResult::decode(message);
    if (event.isSuccess() && m_callbacks.onEvent)
        m_callbacks.onEvent(event.value());
    else if (event.isError() && m_callbacks.onError)
        m_callbacks.onError(event.error());
}

EventChannel::EventChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{}

std::unique_ptr<EventSubscription> EventChannel::listen(const Value &arguments,
                                                        EventCallbacks callbacks) const
{
    // Built with new because the constructor is private to this friend class.
    std::unique_ptr<EventSubscription> subscription(
        new EventSubscription(m_messenger, m_name, arguments, std::move(callbacks)));
    // Without a messenger the subscription starts inactive and no callback ever runs.
    if (!m_messenger) {
        subscription->m_active = false;
        return subscription;
    }
    // The handler and the reply callback can outlive the subscription; the guard turns them into
    // no-ops once it is destroyed. Every event is acknowledged with an empty reply before it is
    // handled.
    QPointer<EventSubscription> guard = subscription.get();
    m_messenger->setMessageHandler(m_name, [guard](const QByteArray &message, BinaryReply reply) {
        reply.send(QByteArray());
        if (guard)
            guard->handleEnvelope(message);
    });
    MethodChannel(m_messenger, m_name)
        .invokeMethod(listenMethod, arguments, [guard](const MethodResult &result) {
            if (!guard || !guard->m_active)
                return;
            if (result.isError()) {
                guard->m_active = false;
                if (guard->m_messenger)
                    guard->m_messenger->setMessageHandler(guard->m_channel, {});
                if (guard->m_callbacks.onError)
                    guard->m_callbacks.onError(result.error());
            } else if (result.isNotImplemented()) {
                guard->handleEnvelope(QByteArray());
            }
        });
    return subscription;
}

void EventChannel::setStreamHandler(StreamHandler handler) const
{
    if (!m_messenger)
        return;
    MethodChannel channel(m_messenger, m_name);
    if (!handler.onListen) {
        channel.setMethodCallHandler({});
        return;
    }
    // A slot shared by every copy of the handler closure, holding the current stream's state so
    // that each call sees and replaces the same one.
    auto current = std::make_shared<std::shared_ptr<EventSinkState>>();
    QPointer<BinaryMessenger> messenger = m_messenger;
    const QString name = m_name;
    channel.setMethodCallHandler([handler = std::move(handler), current, messenger,
                                  name](const MethodCall &call, const MethodResponder &responder) {
        if (call.method == listenMethod) {
            // One listener at a time: a new listen replaces the previous stream.
            if (*current) {
                (*current)->deactivate();
                // onCancel for the replaced stream receives the new listen's arguments.
                if (handler.onCancel)
                    handler.onCancel(call.arguments);
            }
            *current = std::make_shared<EventSinkState>(messenger, name);
            // The sink shares *current. A refusal deactivates it, so any copy onListen kept sends
            // nothing, and the error becomes the reply to "listen".
            const std::optional<MethodError> refused =
                handler.onListen(call.arguments, EventSink(*current));
            if (refused) {
                (*current)->deactivate();
                current->reset();
                responder.error(refused->code, refused->message, refused->details);
                return;
            }
            responder.success();
        } else if (call.method == cancelMethod) {
            if (*current) {
                (*current)->deactivate();
                current->reset();
                if (handler.onCancel)
                    handler.onCancel(call.arguments);
            }
            responder.success();
        } else {
            responder.notImplemented();
        }
    });
}

} // namespace qv::engine
