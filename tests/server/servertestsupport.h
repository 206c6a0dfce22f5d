#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <backend/wire/frame.h>
#include <functional>
#include <memory>
#include <optional>
#include <server/hostedbackend.h>
#include <server/serversettings.h>
#include <vector>

namespace qv::server {
class QuorvelServer;
}

namespace qv::test {

class PostgresCluster;

/// Starts cluster and makes a new database on it: its connection string, or empty with the
/// failure recorded in the test.
QString startedDatabase(PostgresCluster &cluster);

/// Writes a self-signed certificate for localhost and 127.0.0.1 with its key into folder
/// ("server.crt", "server.key"); false when openssl fails.
bool writeSelfSignedCertificate(const QString &folder);

/// A quorvel-server in this process over embedded stores in a temporary folder (or the
/// PostgreSQL database the options name), listening with a self-signed certificate on a free
/// loopback port. stop() and start() keep the stores and the port, as a restarted server process
/// would.
class TestServer
{
public:
    struct Options
    {
        /// A PostgreSQL connection string; empty: embedded stores.
        QString database;
        /// Changes the settings before the server starts (short timeouts, small limits).
        std::function<void(server::ServerSettings &)> adjustSettings;
    };

    TestServer();
    explicit TestServer(Options options);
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
    FrameClient(const QUrl &url, const QString &caFile);

    bool isConnected() const;
    void send(const backend::Frame &frame);
    void sendBytes(const QByteArray &bytes);
    /// The next frame with id that arrives (or has arrived), within timeoutMs.
    std::optional<backend::Frame> next(qint64 id, int timeoutMs = 15000);
    /// Sends a call and waits for its answer.
    backend::Frame call(const QString &channel, const QString &method, const Value &arguments);
    /// Signs up (with sign-in) and returns the account's uid.
    QString signUp(const QString &email, const QString &password = QStringLiteral("secret1"));
    bool waitForDisconnect(int timeoutMs = 5000);
    /// Sends a call without waiting; returns its id for next().
    qint64 post(const QString &channel, const QString &method, const Value &arguments);
    QWebSocket &socket() { return m_socket; }
    qint64 nextId() { return m_nextId++; }

private:
    QWebSocket m_socket;
    std::vector<backend::Frame> m_received;
    qint64 m_nextId = 1;
};

/// A WebSocket client by hand over TLS, for clients that misbehave below the frames: after the
/// handshake it reads and writes only what the test says (frames masked with a zero mask).
class RawWebSocket
{
public:
    explicit RawWebSocket(const TestServer &server);

    bool isOpen() const { return m_open; }
    /// Sends one binary frame holding payload.
    void sendFrame(const QByteArray &payload);
    QSslSocket &socket() { return m_socket; }

private:
    QSslSocket m_socket;
    bool m_open = false;
};

/// A TCP relay on a free loopback port to targetPort whose network can stall: while stalled it
/// forwards nothing either way and keeps every connection open, as a broken route would; once
/// going again it forwards what was held back.
class StallingRelay
{
public:
    explicit StallingRelay(quint16 targetPort);
    ~StallingRelay();

    quint16 port() const { return m_listener.serverPort(); }
    void setStalled(bool stalled);

private:
    struct Link
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
    };
    void accept();
    void forward(const Link &link);

    quint16 m_targetPort;
    QTcpServer m_listener;
    std::vector<Link> m_links;
    bool m_stalled = false;
};

/// A child process whose output is read line by line as it comes.
class ChildProcess
{
public:
    ChildProcess(const QString &program, const QStringList &arguments);
    /// Asks the process to quit ("quit" on stdin, then SIGTERM), killing it when it lingers.
    ~ChildProcess();

    /// The first line not taken yet that starts with prefix, waiting for it (empty when the
    /// process ends or timeoutMs passes first).
    QString take(const QString &prefix, bool fromErrors = false, int timeoutMs = 60000);
    /// Runs one command and returns what follows "ok " in its answer (or the error line).
    QString run(const QString &command, int timeoutMs = 60000);
    /// Ends the process at once, as a crash or "kill -9" would.
    void kill();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString errors() const { return m_allErrors.join(u'\n'); }

private:
    static void collect(const QByteArray &bytes, QStringList &lines, QByteArray &pending);

    QProcess m_process;
    QStringList m_lines;
    QStringList m_errors;
    QStringList m_allErrors;
    QByteArray m_out;
    QByteArray m_err;
};

/// A quorvel-server process over a PostgreSQL database, with a settings folder of its own and a
/// self-signed certificate on a free loopback port. kill() ends it as "kill -9" would; start()
/// again serves on the same port, as a restarted process behind the same address would.
class ServerProcess
{
public:
    /// settings: what the settings file holds beside listen, tls, database and mail.
    explicit ServerProcess(const QString &database, const QJsonObject &settings = {});
    ~ServerProcess();

    /// Starts the process and waits until it serves; false when it does not.
    bool start();
    void kill();
    bool isRunning() const { return m_process && m_process->isRunning(); }
    QUrl url() const;
    QString caFile() const;
    QString outboxFolder() const;
    /// Where the process keeps its settings and state (its transfer folders among them).
    QString folder() const { return m_folder.path(); }
    QString errors() const { return m_process ? m_process->errors() : QString(); }

private:
    QTemporaryDir m_folder;
    QString m_database;
    QJsonObject m_settings;
    quint16 m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace qv::test
