#pragma once

#include "methodchannel.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace qv::engine {

class EventSinkState;

/// Sends the events of one stream to its listener. Copies share the stream; after
/// endOfStream(), or once the listener has cancelled, nothing more is sent.
class EventSink
{
public:
    EventSink() = default;
    void success(const Value &event) const;
    void error(const QString &code, const QString &message, const Value &details = {}) const;
    void endOfStream() const;
    /// False once the stream has ended or been cancelled.
    bool isActive() const;

private:
    friend class EventChannel;
    explicit EventSink(std::shared_ptr<EventSinkState> state)
        : m_state(std::move(state))
    {}
    std::shared_ptr<EventSinkState> m_state;
};

/// The native side of a stream: what to do when a listener starts and cancels.
struct StreamHandler
{
    /// Starts the stream; an error refuses the listener.
    std::function<std::optional<MethodError>(const Value &arguments, const EventSink &sink)>
        onListen;
    std::function<void(const Value &arguments)> onCancel;
};

struct EventCallbacks
{
    std::function<void(const Value &event)> onEvent;
    std::function<void(const MethodError &error)> onError;
    std::function<void()> onDone;
};

/// A listener's hold on a stream: cancels it when cancelled or destroyed.
class EventSubscription : public QObject
{
    Q_OBJECT
public:
    ~EventSubscription() override;
    void cancel();
    bool isActive() const { return m_active; }

private:
    friend class EventChannel;
    EventSubscription(BinaryMessenger *messenger, QString channel, Value arguments,
                      EventCallbacks callbacks);
    void handleEnvelope(const QByteArray &message);

    QPointer<BinaryMessenger> m_messenger;
    QString m_channel;
    Value m_arguments;
    EventCallbacks m_callbacks;
    bool m_active = true;
};

/// A named channel that carries a stream of values from the native side to one listener at a
/// time. The listener's "listen" and "cancel" calls travel as method calls on the same name.
class EventChannel
{
public:
    EventChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    /// Starts listening. Events arrive until the subscription is cancelled or destroyed, the
    /// stream ends, or a listen that nobody answers yields onDone.
    std::unique_ptr<EventSubscription> listen(const Value &arguments,
                                              EventCallbacks callbacks) const;

    /// Serves the stream on the native side; an empty handler removes it.
    void setStreamHandler(StreamHandler handler) const;

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
};

} // namespace qv::engine
