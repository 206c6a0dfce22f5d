#include "remotebackend.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QWebSocket>
#include <backend/core/backendapp.h>
#include <backend/wire/frame.h>
#include <backend/wire/serversocket.h>
#include <value/messagecodec.h>

Q_LOGGING_CATEGORY(lcRemote, "quorvel.plugins.remote", QtInfoMsg)

namespace qv::plugins {

namespace {

const QString authChannel = QStringLiteral("quorvel/auth");
/// The answer to a resume whose token the server no longer knows.
const QString sessionEndedCode = QStringLiteral("user-token-expired");

engine::MethodError unavailableError()
{
    return {QStringLiteral("unavailable"),
            QStringLiteral("The service is currently unavailable. This is a most likely a "
                           "transient condition and may be corrected by retrying with a backoff."),
            {}};
}

// The server closes the connection on a frame past its bound, failing every call in flight and
// restarting every stream: such a request fails alone, before it leaves.
std::optional<engine::MethodError> tooLargeForServer(const QByteArray &frame)
{
    if (frame.size() <= backend::Frame::maxSize)
        return std::nullopt;
    return engine::MethodError{
        QStringLiteral("resource-exhausted"),
        QStringLiteral("The request is larger than %1 bytes.").arg(backend::Frame::maxSize),
        {}};
}

// A value that Frame::decode() checked decodes without fail.
Value decoded(QByteArrayView encoded)
{
    return MessageCodec::decode(encoded).value_or(Value());
}

} // namespace

RemoteBackend *RemoteBackend::of(backend::BackendApp *app)
{
    if (!app || !app->isRemote())
        return nullptr;
    if (auto *existing = app->findChild<RemoteBackend *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new RemoteBackend(app->settings(), app);
}

RemoteBackend::RemoteBackend(const deployment::DeploymentSettings &settings, QObject *parent)
    : QObject(parent)
    , m_url(settings.serverUrl)
    , m_caFile(settings.serverCaFile)
    , m_session(settings.dataFolder)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &RemoteBackend::connectNow);
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(connectTimeoutMs);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_socket && m_state == State::Connecting) {
            m_socket->abort();
            dropped();
        }
    });
    connect(&m_keepalive, &QTimer::timeout, this, &RemoteBackend::checkSilence);
}

void RemoteBackend::setKeepalive(int pingAfterMs, int dropAfterMs)
{
    m_pingAfterMs = pingAfterMs;
    m_dropAfterMs = dropAfterMs;
    if (m_keepalive.isActive())
        m_keepalive.start(std::max(1, m_pingAfterMs / 2));
}

void RemoteBackend::checkSilence()
{
    if (m_state != State::Open)
        return;
    if (m_heard.elapsed() >= m_dropAfterMs) {
        qCWarning(lcRemote).noquote() << "the server at" << m_url.toString() << "fell silent";
        m_socket->abort();
        dropped();
    } else if (m_heard.elapsed() >= m_pingAfterMs) {
        m_socket->ping();
    }
}

void RemoteBackend::connectNow()
{
    m_retryTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
    }
    QString problem;
    m_socket = backend::newServerSocket(m_caFile, this, &problem);
    if (!problem.isEmpty())
        qCWarning(lcRemote).noquote() << problem;
    connect(m_socket, &QWebSocket::connected, this, &RemoteBackend::opened);
    connect(m_socket, &QWebSocket::disconnected, this, &RemoteBackend::dropped);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &RemoteBackend::receive);
    connect(m_socket, &QWebSocket::pong, this, [this] { m_heard.restart(); });
    // A connection that never opens (refused, no route, TLS refused) ends without
    // "disconnected".
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (m_state == State::Connecting)
            dropped();
    });
    connect(m_socket, &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            qCWarning(lcRemote).noquote() << "TLS:" << error.errorString();
    });
    m_state = State::Connecting;
    m_connectTimer.start();
    m_socket->open(m_url);
}

void RemoteBackend::opened()
{
    m_connectTimer.stop();
    m_state = State::Open;
    // With a session to resume, the pauses shrink again once the server has taken it back.
    if (m_session.token().isEmpty())
        m_retryMs = firstRetryMs;
    m_heard.start();
    m_keepalive.start(std::max(1, m_pingAfterMs / 2));
    qCInfo(lcRemote).noquote() << "connected to" << m_url.toString();
    // Frames are handled in order: the session is back before anything else arrives.
    if (!m_session.token().isEmpty()) {
        m_resumeId = nextId();
        send(backend::Frame::call(m_resumeId, authChannel, QStringLiteral("resume"),
                                  ValueMap{{QStringLiteral("token"), m_session.token()}}));
    }
    for (const auto &[id, stream] : m_streams)
        send(backend::Frame::listen(id, stream.channel, stream.method, stream.arguments));
    for (const QByteArray &frame : std::exchange(m_queued, {}))
        m_socket->sendBinaryMessage(frame);
}

void RemoteBackend::dropped()
{
    if (m_state == State::Waiting)
        return;
    m_connectTimer.stop();
    m_keepalive.stop();
    const bool wasOpen = m_state == State::Open;
    m_state = State::Waiting;
    if (wasOpen)
        qCWarning(lcRemote).noquote() << "lost the connection to" << m_url.toString();
    failPending();
    m_retryTimer.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, lastRetryMs);
}

void RemoteBackend::PendingCall::fail(const engine::MethodError &error) const
{
    if (encoded)
        encoded(error, {});
    else
        decoded(engine::MethodResult::failure(error));
}

void RemoteBackend::PendingCall::failUnavailable() const
{
    fail(unavailableError());
}

void RemoteBackend::failPending()
{
    m_queued.clear();
    m_resumeId = 0;
    const std::map<qint64, PendingCall> calls = std::exchange(m_calls, {});
    for (const auto &[id, pending] : calls)
        pending.failUnavailable();
}

void RemoteBackend::send(const backend::Frame &frame)
{
    sendEncoded(frame.encode());
}

void RemoteBackend::sendEncoded(const QByteArray &bytes)
{
    if (m_state == State::Open)
        m_socket->sendBinaryMessage(bytes);
    else
        m_queued.push_back(bytes);
}

void RemoteBackend::call(const QString &channel, const QString &method, const Value &arguments,
                         Answer onAnswer)
{
    sendCall(channel, method, arguments, {std::move(onAnswer), {}});
}

void RemoteBackend::callEncoded(const QString &channel, const QString &method,
                                const Value &arguments, EncodedAnswer onAnswer)
{
    sendCall(channel, method, arguments, {{}, std::move(onAnswer)});
}

void RemoteBackend::sendCall(const QString &channel, const QString &method, const Value &arguments,
                             PendingCall pending)
{
    if (m_state == State::Waiting) {
        QMetaObject::invokeMethod(
            this, [pending] { pending.failUnavailable(); }, Qt::QueuedConnection);
        return;
    }
    const qint64 id = nextId();
    QByteArray frame = backend::Frame::call(id, channel, method, arguments).encode();
    if (const std::optional<engine::MethodError> refusal = tooLargeForServer(frame)) {
        QMetaObject::invokeMethod(
            this, [pending, error = *refusal] { pending.fail(error); }, Qt::QueuedConnection);
        return;
    }
    if (m_state == State::Idle)
        connectNow();
    m_calls[id] = std::move(pending);
    sendEncoded(frame);
}

QCoro::Task<engine::MethodResult> RemoteBackend::call(QString channel, QString method,
                                                      Value arguments)
{
    auto promise = std::make_shared<QPromise<engine::MethodResult>>();
    QFuture<engine::MethodResult> future = promise->future();
    promise->start();
    call(channel, method, arguments, [promise](const engine::MethodResult &answer) {
        promise->addResult(answer);
        promise->finish();
    });
    co_return co_await future;
}

qint64 RemoteBackend::listen(const QString &channel, const QString &method, const Value &arguments,
                             StreamCallbacks callbacks)
{
    const qint64 id = nextId();
    QByteArray frame = backend::Frame::listen(id, channel, method, arguments).encode();
    // Sent again on every reconnection, such a stream would close each new connection too.
    if (const std::optional<engine::MethodError> refusal = tooLargeForServer(frame)) {
        QMetaObject::invokeMethod(
            this,
            [onError = std::move(callbacks.onError), error = *refusal] {
                if (onError)
                    onError(error.code, error.message);
            },
            Qt::QueuedConnection);
        return id;
    }
    m_streams[id] = Stream{channel, method, arguments, std::move(callbacks)};
    if (m_state == State::Idle)
        connectNow();
    if (m_state == State::Open)
        sendEncoded(frame);
    // Otherwise it is sent once the connection is (back) up.
    return id;
}

void RemoteBackend::cancel(qint64 stream)
{
    if (m_streams.erase(stream) && m_state == State::Open)
        send(backend::Frame::cancel(stream));
}

void RemoteBackend::resumed(const backend::Frame &answer, QByteArrayView value)
{
    if (answer.type != backend::Frame::Type::Error) {
        m_retryMs = firstRetryMs;
        m_session.updateUser(decoded(value).toMap().value(QStringLiteral("user")));
        return;
    }
    if (answer.code == sessionEndedCode) {
        m_retryMs = firstRetryMs;
        m_session.clear();
        emit sessionEnded();
        return;
    }
    // The server could not tell (its database is away, say): the session may well be valid, and
    // what follows on this connection would run signed out. It is asked again on a new one.
    qCWarning(lcRemote).noquote() << "the server could not resume the session:" << answer.message;
    m_socket->abort();
    dropped();
}

void RemoteBackend::receive(const QByteArray &message)
{
    // What arrives after a connection was given up belongs to nobody waiting.
    if (m_state != State::Open)
        return;
    m_heard.restart();
    QString reason;
    // Answers are mostly passed on to the plugins as they came: their values stay encoded
    // until somebody needs them decoded.
    QByteArrayView value;
    const std::optional<backend::Frame> frame =
        backend::Frame::decode(message, &value, &reason, backend::Frame::maxAnswerSize);
    if (!frame) {
        qCWarning(lcRemote).noquote() << "unreadable frame from the server:" << reason;
        return;
    }
    if (frame->id == m_resumeId && m_resumeId != 0) {
        m_resumeId = 0;
        resumed(*frame, value);
        return;
    }
    if (const auto call = m_calls.find(frame->id); call != m_calls.end()) {
        const PendingCall pending = std::move(call->second);
        m_calls.erase(call);
        const bool failed = frame->type == backend::Frame::Type::Error;
        if (pending.encoded) {
            pending.encoded(
                failed ? std::optional<engine::MethodError>({frame->code, frame->message, {}})
                       : std::nullopt,
                value);
        } else if (failed) {
            pending.decoded(engine::MethodResult::failure({frame->code, frame->message, {}}));
        } else {
            pending.decoded(engine::MethodResult::success(decoded(value)));
        }
        return;
    }
    const auto stream = m_streams.find(frame->id);
    if (stream == m_streams.end()) {
        if (frame->id == 0 && frame->type == backend::Frame::Type::Error)
            qCWarning(lcRemote).noquote() << "the server refused a frame:" << frame->message;
        return;
    }
    const StreamCallbacks callbacks = stream->second.callbacks;
    if (frame->type == backend::Frame::Type::Event) {
        if (callbacks.onEvent)
            callbacks.onEvent(decoded(value));
    } else if (frame->type == backend::Frame::Type::Error ||
               frame->type == backend::Frame::Type::End) {
        m_streams.erase(stream);
        if (callbacks.onError && frame->type == backend::Frame::Type::Error)
            callbacks.onError(frame->code, frame->message);
    }
}

} // namespace qv::plugins
