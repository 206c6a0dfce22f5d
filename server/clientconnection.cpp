#include "clientconnection.h"

#include "servercontext.h"

#include <QLoggingCategory>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcConnection, "quorvel.server.connection", QtInfoMsg)

namespace qv::server {

ClientConnection::ClientConnection(QWebSocket *socket, ServerContext &context, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_context(context)
    , m_frames(context, socket->peerAddress().toString(),
               [this](const QByteArray &frame) { send(frame); })
{
    m_socket->setParent(this);
    m_socket->setMaxAllowedIncomingFrameSize(quint64(backend::Frame::maxSize));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(backend::Frame::maxSize));
    m_window.start();
    m_silence.start();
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
        m_frames.refuse(QStringLiteral("invalid-argument"),
                        QStringLiteral("Frames are binary messages."));
    });
    connect(m_socket, &QWebSocket::bytesWritten, this,
            [this](qint64 bytes) { m_unsentBytes = std::max<qint64>(0, m_unsentBytes - bytes); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        m_frames.close();
        emit closed();
    });
}

ClientConnection::~ClientConnection()
{
    m_frames.close();
}

void ClientConnection::heard()
{
    m_silence.restart();
}

void ClientConnection::checkSilence()
{
    m_frames.checkSession();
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
        << "closing the connection of" << session().peerAddress << ":" << reason;
    m_frames.close();
    m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    // A client that reads nothing never completes the closing handshake.
    m_socket->abort();
}

void ClientConnection::send(const QByteArray &frame)
{
    if (m_cutOff)
        return;
    m_unsentBytes += frame.size();
    if (m_unsentBytes > m_context.settings().maxUnsentBytes) {
        cutOff(QStringLiteral("the client does not read its answers"));
        return;
    }
    m_socket->sendBinaryMessage(frame);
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
        m_frames.refuse(QStringLiteral("resource-exhausted"), QStringLiteral("Too many requests."));
        cutOff(QStringLiteral("too many frames"));
        return;
    }
    m_frames.receive(message);
}

} // namespace qv::server
