#include "querysubscription.h"

#include "databasechannel_p.h"

#include <QTimer>
#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>

namespace qv::client {

QuerySubscription::QuerySubscription(Value query, SnapshotHandler onSnapshot, ErrorHandler onError)
    : m_messenger(ClientBinding::messenger())
    , m_query(std::move(query))
    , m_onSnapshot(std::move(onSnapshot))
    , m_onError(std::move(onError))
{
    if (!m_messenger) {
        // Reported from the event loop, like every other outcome, never from within the call
        // that creates the subscription.
        QTimer::singleShot(0, this, [this] { start(engine::MethodResult::notImplemented()); });
        return;
    }
    // First a channel of its own for this query, then a stream on it.
    QPointer<QuerySubscription> guard = this;
    QPointer<engine::BinaryMessenger> messenger = m_messenger;
    engine::MethodChannel(messenger, DatabaseChannel::name)
        .invokeMethod(
            QStringLiteral("openQuery"), Value(),
            [guard, messenger](const engine::MethodResult &opened) {
                if (guard) {
                    guard->start(opened);
                    return;
                }
                // Gone before the channel arrived: hand it back unused.
                const QString channel =
                    opened.value().toMap().value(QStringLiteral("channel")).toString();
                if (opened.isSuccess() && messenger && !channel.isEmpty()) {
                    const Value arguments = ValueMap{{QStringLiteral("channel"), channel}};
                    engine::MethodChannel(messenger, DatabaseChannel::name)
                        .invokeMethod(QStringLiteral("closeQuery"), arguments);
                }
            });
}

QuerySubscription::~QuerySubscription()
{
    cancel();
}

void QuerySubscription::cancel()
{
    m_active = false;
    if (!m_stream)
        return;
    // A handler may cancel from within the stream's own delivery, so the stream object goes
    // away only after that delivery has returned.
    m_stream->cancel();
    m_stream.release()->deleteLater();
}

void QuerySubscription::start(const engine::MethodResult &opened)
{
    if (!m_active)
        return;
    if (!opened.isSuccess()) {
        fail(DatabaseChannel::failure(opened));
        return;
    }
    const QString channel = opened.value().toMap().value(QStringLiteral("channel")).toString();
    engine::EventCallbacks callbacks;
    callbacks.onEvent = [this](const Value &event) {
        if (!m_active || !m_onSnapshot)
            return;
        // A copy: the handler may destroy this subscription while it runs.
        const SnapshotHandler handler = m_onSnapshot;
        handler(DatabaseChannel::decodeQuerySnapshot(event));
    };
    callbacks.onError = [this](const engine::MethodError &error) {
        fail(DatabaseChannel::failure(error));
    };
    callbacks.onDone = [this] {
        m_active = false;
    };
    m_stream = engine::EventChannel(m_messenger, channel).listen(m_query, std::move(callbacks));
}

void QuerySubscription::fail(const BackendError &error)
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_onError)
        return;
    const ErrorHandler handler = m_onError;
    handler(error);
}

} // namespace qv::client
