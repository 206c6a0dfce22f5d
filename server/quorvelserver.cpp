/*
 * Runs one server process: the constructor builds the shared context, the mail-link actions over
 * it, the mail-link page over those actions, and a TLS WebSocket listener. Nothing listens until
 * start(), which loads the PEM certificate and key, opens the WebSocket port and then the
 * mail-link page. start() also fixes the address that mail links begin with. Each accepted socket
 * becomes a ClientConnection child of this object that deletes itself once closed.
 */
#include "quorvelserver.h"

#include "clientconnection.h"
#include "servercontext.h"
#include "servermaillinks.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>
#include <backend/auth/authactionserver.h>

Q_LOGGING_CATEGORY(lcServer, "quorvel.server")

namespace qv::server {

namespace {

// Stores the reason only when the caller asked for one, and always returns false so callers can
// return its result directly.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// An empty result means failure, with the reason in error, but an empty file also yields an empty
// result; start() treats both as unreadable.
QByteArray readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    return file.readAll();
}

} // namespace

QuorvelServer::QuorvelServer(ServerSettings settings, HostedBackend backend, QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<ServerContext>(std::move(settings), std::move(backend)))
    , m_mailLinks(std::make_unique<ServerMailLinks>(*m_context))
    , m_mailLinkPage(std::make_unique<backend::AuthActionServer>(m_mailLinks.get()))
    , m_listener(new QWebSocketServer(QStringLiteral("quorvel-server"),
                                      QWebSocketServer::SecureMode, this))
{}

// Members such as the context are destroyed after this body runs, so every connection must be
// deleted here while the handlers it holds can still reach the context.
QuorvelServer::~QuorvelServer()
{
    // Connections hold handlers over the context: they go first.
    qDeleteAll(m_listener->findChildren<ClientConnection *>());
    const auto connections = findChildren<ClientConnection *>();
    qDeleteAll(connections);
}

bool QuorvelServer::start(QString *error)
{
    const ServerSettings &settings = m_context->settings();
    QString reason;
    const QByteArray certificateText = readFile(settings.certificateFile, &reason);
    // The key is read only when the certificate was read, so reason keeps the first failure rather
    // than being overwritten.
    const QByteArray keyText =
        certificateText.isEmpty() ? QByteArray() : readFile(settings.keyFile, &reason);
    if (certificateText.isEmpty() || keyText.isEmpty())
        return fail(error, reason);
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateText, QSsl::Pem);
    // The key type is not named in the settings: RSA is tried first, then EC.
    QSslKey key(keyText, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        return fail(error, QStringLiteral("The TLS certificate or key cannot be read (PEM "
                                          "expected)."));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for certificates; they prove who they are inside the connection.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_listener->setSslConfiguration(tls);
    m_listener->setMaxPendingConnections(128);
    connect(m_listener, &QWebSocketServer::newConnection, this, [this] {
        // One signal may stand for several queued sockets, so the loop drains them all until
        // nextPendingConnection() returns null.
        while (QWebSocket *socket = m_listener->nextPendingConnection()) {
            auto *connection = new ClientConnection(socket, *m_context, this);
            // deleteLater rather than delete, because closed may be emitted from inside the
            // connection's own call stack.
            connect(connection, &ClientConnection::closed, connection, &QObject::deleteLater);
        }
    });
    connect(m_listener, &QWebSocketServer::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &sslError : errors)
            qCInfo(lcServer).noquote() << "TLS:" << sslError.errorString();
    });
    if (!m_listener->listen(settings.listenAddress, settings.port))
        return fail(error, QStringLiteral("Cannot listen on %1 port %2: %3")
                               .arg(settings.listenAddress.toString())
                               .arg(settings.port)
                               .arg(m_listener->errorString()));
    // The WebSocket port is already open if this fails; start() still reports failure.
    if (!m_mailLinkPage->listen(settings.mailLinkPort, settings.mailLinkAddress))
        return fail(error, QStringLiteral("Cannot start the mail-link page."));
    // A public URL from the settings wins; otherwise the page's own address is used, which is
    // known only once it listens.
    if (m_context->mailLinkUrl().isEmpty())
        m_context->setMailLinkUrl(m_mailLinkPage->actionUrl());
    qCInfo(lcServer).noquote() << "serving on port" << port() << "; mail links at"
                               << m_context->mailLinkUrl().toString();
    return true;
}

quint16 QuorvelServer::port() const
{
    return m_listener->serverPort();
}

QUrl QuorvelServer::mailLinkUrl() const
{
    return m_context->mailLinkUrl();
}

int QuorvelServer::connectionCount() const
{
    // Connections are created as direct children of this object, so counting only direct children
    // counts exactly the live connections.
    return int(findChildren<ClientConnection *>(Qt::FindDirectChildrenOnly).size());
}

} // namespace qv::server
