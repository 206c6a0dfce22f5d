#include "clientconnection.h"

#include "remotefailure.h"
#include "servercontext.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcConnection, "quorvel.server.connection", QtInfoMsg)

namespace qv::server {

namespace {

const QString databaseChannel = QStringLiteral("quorvel/database");
const QString authChannel = QStringLiteral("quorvel/auth");
const QString storageChannel = QStringLiteral("quorvel/storage");

} // namespace

ClientConnection::ClientConnection(QWebSocket *socket, ServerContext &context, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_context(context)
    , m_database(context)
    , m_auth(context)
    , m_storage(context)
{
    m_socket->setParent(this);
    m_socket->setMaxAllowedIncomingFrameSize(quint64(backend::Frame::maxSize));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(backend::Frame::maxSize));
    m_session.peerAddress = m_socket->peerAddress().toString();
    m_window.start();
    m_silence.start();
    m_sessionChecked.start();
    // A client whose network stalls sends no TCP reset: only its silence tells.
    m_keepalive.setInterval(int(std::clamp<qint64>(
        std::min(m_context.settings().keepaliveMs, m_context.settings().idleTimeoutMs / 2), 10,
        3600 * 1000)));
    connect(&m_keepalive, &QTimer::timeout, this, &ClientConnection::checkSilence);
    m_keepalive.start();
    connect(m_socket, &QWebSocket::pong, this, &ClientConnection::heard);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &ClientConnection::receive);
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this] {
        heard();
        send(backend::Frame::error(0, QStringLiteral("invalid-argument"),
                                   QStringLiteral("Frames are binary messages.")));
    });
    connect(m_socket, &QWebSocket::bytesWritten, this,
            [this](qint64 bytes) { m_unsentBytes = std::max<qint64>(0, m_unsentBytes - bytes); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        endStreams();
        emit closed();
    });
}

ClientConnection::~ClientConnection()
{
    endStreams();
}

void ClientConnection::endStreams()
{
    m_streams.clear();
}

void ClientConnection::endStreamsAs(const QString &reason)
{
    for (const auto &[id, stream] : m_streams)
        send(backend::Frame::error(id, QStringLiteral("permission-denied"), reason));
    m_streams.clear();
}

void ClientConnection::heard()
{
    m_silence.restart();
}

void ClientConnection::checkSession()
{
    if (m_sessionChecked.elapsed() < m_context.settings().sessionCheckMs)
        return;
    m_sessionChecked.restart();
    if (!m_session.principal.isSignedIn())
        return;
    std::optional<Principal> current;
    try {
        current = m_context.sessions().resume(m_session.token);
    } catch (const backend::DatabaseError &) {
        // While the store is away nothing is served anyway; the next check decides.
        return;
    }
    if (current && current->uid == m_session.principal.uid)
        return;
    m_session.clear();
    endStreamsAs(QStringLiteral("The session has ended."));
}

void ClientConnection::checkSilence()
{
    checkSession();
    const ServerSettings &settings = m_context.settings();
    if (m_silence.elapsed() >= settings.idleTimeoutMs)
        cutOff(QStringLiteral("the client fell silent"));
    else if (m_silence.elapsed() >= settings.keepaliveMs)
        m_socket->ping();
}

void ClientConnection::cutOff(const QString &reason)
{
    if (m_cutOff)
        return;
    m_cutOff = true;
    m_keepalive.stop();
    qCInfo(lcConnection).noquote()
        << "closing the connection of" << m_session.peerAddress << ":" << reason;
    endStreams();
    m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    // A client that reads nothing never completes the closing handshake.
    m_socket->abort();
}

void ClientConnection::send(const backend::Frame &frame)
{
    if (m_cutOff)
        return;
    const QByteArray bytes = frame.encode();
    m_unsentBytes += bytes.size();
    if (m_unsentBytes > m_context.settings().maxUnsentBytes) {
        cutOff(QStringLiteral("the client does not read its answers"));
        return;
    }
    m_socket->sendBinaryMessage(bytes);
}

void ClientConnection::receive(const QByteArray &message)
{
    if (m_cutOff)
        return;
    heard();
    if (m_window.elapsed() > 1000) {
        m_window.restart();
        m_framesInWindow = 0;
    }
    if (++m_framesInWindow > maxFramesPerSecond) {
        send(backend::Frame::error(0, QStringLiteral("resource-exhausted"),
                                   QStringLiteral("Too many requests.")));
        cutOff(QStringLiteral("too many frames"));
        return;
    }
    QString reason;
    const std::optional<backend::Frame> frame = backend::Frame::decode(message, &reason);
    if (!frame) {
        send(backend::Frame::error(0, QStringLiteral("invalid-argument"), reason));
        return;
    }
    checkSession();
    switch (frame->type) {
    case backend::Frame::Type::Call:
        handleCall(*frame);
        break;
    case backend::Frame::Type::Listen:
        handleListen(*frame);
        break;
    case backend::Frame::Type::Cancel:
        m_streams.erase(frame->id);
        break;
    default:
        send(backend::Frame::error(frame->id, QStringLiteral("invalid-argument"),
                                   QStringLiteral("A client sends calls, listens and cancels.")));
    }
}

QCoro::Task<void> ClientConnection::handleCall(backend::Frame frame)
{
    const QPointer<ClientConnection> self(this);
    const qint64 id = frame.id;
    std::optional<backend::DatabaseError> failure;
    Value answer;
    try {
        if (frame.channel == databaseChannel) {
            answer = m_database.call(m_session.principal, frame.method, frame.value);
        } else if (frame.channel == authChannel) {
            const Principal before = m_session.principal;
            AuthHandler::Answer reply = m_auth.call(m_session, frame.method, frame.value);
            if (before.isSignedIn() && !(m_session.principal == before))
                endStreamsAs(QStringLiteral("The live query's user signed out."));
            if (reply.mail) {
                if (m_pendingCalls >= maxPendingCalls)
                    throw failures::resourceExhausted(QStringLiteral("Too many calls at once."));
                ++m_pendingCalls;
                const std::optional<QString> mailFailure = co_await *reply.mail;
                if (!self)
                    co_return;
                --m_pendingCalls;
                if (mailFailure)
                    throw backend::DatabaseError(QStringLiteral("internal-error"), *mailFailure);
            }
            answer = reply.value;
        } else if (frame.channel == storageChannel) {
            StorageHandler::Answer reply =
                m_storage.call(m_session.principal, frame.method, frame.value);
            answer = reply.value;
            if (reply.pending) {
                if (m_pendingCalls >= maxPendingCalls) {
                    m_storage.discard(reply.transfer);
                    throw failures::resourceExhausted(QStringLiteral("Too many calls at once."));
                }
                ++m_pendingCalls;
                const backend::Result<Value> result = co_await *reply.pending;
                if (!self)
                    co_return;
                --m_pendingCalls;
                if (!result) {
                    m_storage.discard(reply.transfer);
                    throw backend::DatabaseError(result.failure().code, result.failure().message);
                }
                answer = result.value();
            }
        } else {
            throw failures::unimplemented(
                QStringLiteral("There is no channel \"%1\".").arg(frame.channel));
        }
    } catch (const backend::DatabaseError &error) {
        failure = error;
    }
    if (!self)
        co_return;
    if (failure)
        send(backend::Frame::error(id, failure->code(), failure->message()));
    else
        send(backend::Frame::reply(id, answer));
}

void ClientConnection::handleListen(const backend::Frame &frame)
{
    const qint64 id = frame.id;
    if (m_streams.count(id)) {
        send(backend::Frame::error(id, QStringLiteral("invalid-argument"),
                                   QStringLiteral("The stream id is in use.")));
        return;
    }
    if (m_streams.size() >= size_t(maxStreams)) {
        send(backend::Frame::error(id, QStringLiteral("resource-exhausted"),
                                   QStringLiteral("Too many live queries at once.")));
        return;
    }
    if (frame.channel != databaseChannel) {
        send(backend::Frame::error(
            id, QStringLiteral("unimplemented"),
            QStringLiteral("There is no stream on channel \"%1\".").arg(frame.channel)));
        return;
    }
    try {
        m_streams[id] = m_database.listen(
            m_session.principal, frame.method, frame.value,
            [this, id](const Value &result) { send(backend::Frame::event(id, result)); },
            [this, id](const backend::DatabaseError &error) {
                send(backend::Frame::error(id, error.code(), error.message()));
                // Not from within the live query's own handler.
                QMetaObject::invokeMethod(
                    this, [this, id] { m_streams.erase(id); }, Qt::QueuedConnection);
            });
    } catch (const backend::DatabaseError &error) {
        m_streams.erase(id);
        send(backend::Frame::error(id, error.code(), error.message()));
    }
}

} // namespace qv::server
