#pragma once

#include "hostedbackend.h"
#include "serversettings.h"

#include <QObject>
#include <QUrl>
#include <memory>

class QWebSocketServer;

namespace qv::backend {
class AuthActionServer;
}

namespace qv::server {

class ServerContext;
class ServerMailLinks;

/// One quorvel-server process: the WebSocket listener with TLS, a ClientConnection per client
/// and the mail-link page, over the hosted stores.
class QuorvelServer : public QObject
{
    Q_OBJECT
public:
    QuorvelServer(ServerSettings settings, HostedBackend backend, QObject *parent = nullptr);
    ~QuorvelServer() override;

    /// Loads the certificate and key and starts listening; false and the reason in error when
    /// it cannot.
    bool start(QString *error = nullptr);
    /// The port the WebSocket listener took (the settings' one, or a free one for port 0).
    quint16 port() const;
    /// The address the mail links start with.
    QUrl mailLinkUrl() const;
    int connectionCount() const;

    ServerContext &context() { return *m_context; }

private:
    std::unique_ptr<ServerContext> m_context;
    std::unique_ptr<ServerMailLinks> m_mailLinks;
    std::unique_ptr<backend::AuthActionServer> m_mailLinkPage;
    QWebSocketServer *m_listener;
};

} // namespace qv::server
