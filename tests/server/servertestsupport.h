#pragma once

#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <backend/wire/frame.h>
#include <memory>
#include <optional>
#include <server/hostedbackend.h>
#include <server/serversettings.h>
#include <vector>

namespace qv::server {
class QuorvelServer;
}

namespace qv::test {

/// Writes a self-signed certificate for localhost and 127.0.0.1 with its key into folder
/// ("server.crt", "server.key"); false when openssl fails.
bool writeSelfSignedCertificate(const QString &folder);

/// A quorvel-server in this process over embedded stores in a temporary folder, listening with
/// a self-signed certificate on a free loopback port. stop() and start() keep the stores and the
/// port, as a restarted server process would.
class TestServer
{
public:
    TestServer();
    ~TestServer();

    void start();
    void stop();
    /// Restarts the server so that it tells url of every new account.
    void setAccountsTrigger(const QUrl &url, const QByteArray &key);
    QString serviceCredential() const { return m_settings.serviceCredential; }

    server::QuorvelServer &server() { return *m_server; }
    const server::HostedBackend &backend() const { return m_backend; }
    QUrl url() const;
    QString caFile() const;
    QString folder() const { return m_folder.path(); }
    /// The mails the server has sent so far (outbox), oldest first, as their bodies.
    QStringList mailBodies() const;

private:
    QTemporaryDir m_folder;
    server::ServerSettings m_settings;
    server::HostedBackend m_backend;
    std::unique_ptr<server::QuorvelServer> m_server;
};

/// A raw WebSocket client speaking frames, for protocol tests.
class FrameClient
{
public:
    explicit FrameClient(const TestServer &server);

    bool isConnected() const;
    void send(const backend::Frame &frame);
    void sendBytes(const QByteArray &bytes);
    /// The next frame with id that arrives (or has arrived), within timeoutMs.
    std::optional<backend::Frame> next(qint64 id, int timeoutMs = 5000);
    /// Sends a call and waits for its answer.
    backend::Frame call(const QString &channel, const QString &method, const Value &arguments);
    /// Signs up (with sign-in) and returns the account's uid.
    QString signUp(const QString &email, const QString &password = QStringLiteral("secret1"));
    bool waitForDisconnect(int timeoutMs = 5000);
    QWebSocket &socket() { return m_socket; }
    qint64 nextId() { return m_nextId++; }

private:
    QWebSocket m_socket;
    std::vector<backend::Frame> m_received;
    qint64 m_nextId = 1;
};

} // namespace qv::test
