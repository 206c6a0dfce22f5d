#pragma once

#include "remotesession.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <deployment/deploymentsettings.h>
#include <engine/methodchannel.h>
#include <functional>
#include <map>
#include <memory>

class QWebSocket;

namespace qv::backend {
class BackendApp;
struct Frame;
} // namespace qv::backend

namespace qv::plugins {

/// The connection of the backend plugins to the quorvel-server of a "server" deployment: one
/// WebSocket with TLS that carries their calls and live-query streams as frames.
///
/// It connects on first use. A call made while the server cannot be reached fails with
/// "unavailable"; a dropped connection fails the calls in flight the same way and comes back with
/// growing pauses (backoff), resuming the session and every open stream, which then delivers a
/// fresh first result. A network that stalls without closing the connection tells nothing, so
/// the connection pings the server when it has heard nothing for a while and counts it as dropped
/// once the server stays silent.
class RemoteBackend : public QObject
{
    Q_OBJECT
public:
    /// The remote backend of app (created as its child on first use), or nullptr when app's
    /// deployment names no server.
    static RemoteBackend *of(backend::BackendApp *app);

    using Answer = std::function<void(const engine::MethodResult &result)>;
    /// Sends one call; onAnswer runs once, later, with the server's answer.
    void call(const QString &channel, const QString &method, const Value &arguments,
              Answer onAnswer);
    QCoro::Task<engine::MethodResult> call(QString channel, QString method, Value arguments);
    /// The answer of a call as it came: an error, or else the value in its encoding, checked
    /// already and valid during the handler only.
    using EncodedAnswer =
        std::function<void(const std::optional<engine::MethodError> &error, QByteArrayView value)>;
    /// call() for callers that pass the answer on as it is, without decoding it.
    void callEncoded(const QString &channel, const QString &method, const Value &arguments,
                     EncodedAnswer onAnswer);

    struct StreamCallbacks
    {
        std::function<void(const Value &event)> onEvent;
        /// The stream is refused or ends with an error; nothing more comes.
        std::function<void(const QString &code, const QString &message)> onError;
    };
    /// Opens a stream; returns its id for cancel().
    qint64 listen(const QString &channel, const QString &method, const Value &arguments,
                  StreamCallbacks callbacks);
    void cancel(qint64 stream);

    RemoteSession &session() { return m_session; }

    static constexpr int connectTimeoutMs = 10000;
    static constexpr int firstRetryMs = 250;
    static constexpr int lastRetryMs = 30000;
    /// As the server's own keepalive: a ping after 20 s without a word, dropped after 60 s.
    static constexpr int keepaliveMs = 20000;
    static constexpr int silenceMs = 60000;

    /// Other keepalive timings (tests use short ones); taken at the next check.
    void setKeepalive(int pingAfterMs, int dropAfterMs);

signals:
    /// The server no longer knows the session (expired, revoked): the user is signed out.
    void sessionEnded();

private:
    enum class State
    {
        Idle,
        Connecting,
        Open,
        Waiting
    };
    /// A call waiting for its answer: one of the two handlers.
    struct PendingCall
    {
        Answer decoded;
        EncodedAnswer encoded;

        void fail(const engine::MethodError &error) const;
        /// Answers the call as the server's being unreachable would.
        void failUnavailable() const;
    };
    struct Stream
    {
        QString channel;
        QString method;
        Value arguments;
        StreamCallbacks callbacks;
    };

    RemoteBackend(const deployment::DeploymentSettings &settings, QObject *parent);
    void connectNow();
    void opened();
    void dropped();
    void receive(const QByteArray &message);
    /// The server's answer to the resume of the session.
    void resumed(const backend::Frame &answer, QByteArrayView value);
    void checkSilence();
    void send(const backend::Frame &frame);
    void sendEncoded(const QByteArray &frame);
    void sendCall(const QString &channel, const QString &method, const Value &arguments,
                  PendingCall pending);
    void failPending();
    qint64 nextId() { return m_nextId++; }

    QUrl m_url;
    QString m_caFile;
    RemoteSession m_session;
    QWebSocket *m_socket = nullptr;
    State m_state = State::Idle;
    QTimer m_retryTimer;
    QTimer m_connectTimer;
    QTimer m_keepalive;
    QElapsedTimer m_heard;
    int m_pingAfterMs = keepaliveMs;
    int m_dropAfterMs = silenceMs;
    int m_retryMs = firstRetryMs;
    qint64 m_nextId = 1;
    qint64 m_resumeId = 0;
    std::map<qint64, PendingCall> m_calls;
    std::vector<QByteArray> m_queued;
    std::map<qint64, Stream> m_streams;
};

} // namespace qv::plugins
