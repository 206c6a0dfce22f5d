#include "servertestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <backend/auth/authstore.h>
#include <backend/auth/mailoutbox.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <gtest/gtest.h>
#include <postgrescluster.h>
#include <server/quorvelserver.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qv::test {

QString startedDatabase(PostgresCluster &cluster)
{
    if (!cluster.start()) {
        ADD_FAILURE() << cluster.error().toStdString();
        return {};
    }
    const QString connection = cluster.createDatabase();
    if (connection.isEmpty())
        ADD_FAILURE() << cluster.error().toStdString();
    return connection;
}

bool writeSelfSignedCertificate(const QString &folder)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), QDir(folder).filePath(QStringLiteral("server.key")),
                   QStringLiteral("-out"), QDir(folder).filePath(QStringLiteral("server.crt"))});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

TestServer::TestServer()
    : TestServer(Options())
{}

TestServer::TestServer(Options options)
{
    BackendTestEnvironment::ensureApplication();
    if (!m_folder.isValid() || !writeSelfSignedCertificate(m_folder.path()))
        throw std::runtime_error("cannot prepare the test server");
    const QString data = QDir(m_folder.path()).filePath(QStringLiteral("stores"));
    m_settings.stateFolder = m_folder.path();
    if (options.database.isEmpty()) {
        m_backend.documents = backend::DocumentStore::open(data);
        m_backend.accounts = backend::AuthStore::open(data);
        m_backend.objects = std::make_shared<backend::ObjectStore>(data);
    } else {
        m_settings.databaseConnection = options.database;
        QString error;
        std::optional<server::HostedBackend> hosted =
            server::HostedBackend::open(m_settings, &error);
        if (!hosted)
            throw std::runtime_error(error.toStdString());
        m_backend = std::move(*hosted);
    }
    m_settings.listenAddress = QHostAddress::LocalHost;
    m_settings.port = 0;
    m_settings.certificateFile = QDir(m_folder.path()).filePath(QStringLiteral("server.crt"));
    m_settings.keyFile = QDir(m_folder.path()).filePath(QStringLiteral("server.key"));
    m_settings.outboxFolder = QDir(m_folder.path()).filePath(QStringLiteral("outbox"));
    m_settings.serviceCredential = QStringLiteral("service-credential-for-tests");
    if (options.adjustSettings)
        options.adjustSettings(m_settings);
    start();
}

TestServer::~TestServer() = default;

void TestServer::start()
{
    m_server = std::make_unique<server::QuorvelServer>(m_settings, m_backend);
    QString error;
    if (!m_server->start(&error))
        throw std::runtime_error(error.toStdString());
    m_settings.port = m_server->port();
}

void TestServer::stop()
{
    m_server.reset();
}

void TestServer::setAccountsTrigger(const QUrl &url, const QByteArray &key)
{
    stop();
    m_settings.accountsTriggerUrl = url;
    m_settings.accountsTriggerKey = key;
    start();
}

QUrl TestServer::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_settings.port);
    return url;
}

QString TestServer::caFile() const
{
    return m_settings.certificateFile;
}

QStringList TestServer::mailBodies() const
{
    QStringList bodies;
    for (const backend::OutboxMail &mail :
         backend::MailOutbox::atFolder(m_settings.outboxFolder).mails())
        bodies << mail.body;
    return bodies;
}

FrameClient::FrameClient(const TestServer &server)
    : FrameClient(server.url(), server.caFile())
{}

FrameClient::FrameClient(const QUrl &url, const QString &caFile)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(caFile);
    m_socket.setSslConfiguration(tls);
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket,
                     [this](const QByteArray &message) {
                         if (auto frame = backend::Frame::decode(message))
                             m_received.push_back(*frame);
                     });
    m_socket.open(url);
    BackendTestEnvironment::spinUntil(
        [this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
}

bool FrameClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void FrameClient::send(const backend::Frame &frame)
{
    m_socket.sendBinaryMessage(frame.encode());
}

void FrameClient::sendBytes(const QByteArray &bytes)
{
    m_socket.sendBinaryMessage(bytes);
}

std::optional<backend::Frame> FrameClient::next(qint64 id, int timeoutMs)
{
    std::optional<backend::Frame> found;
    // spinUntil asks once more at the end: a second frame of the id must stay.
    BackendTestEnvironment::spinUntil(
        [&] {
            if (found)
                return true;
            for (auto it = m_received.begin(); it != m_received.end(); ++it) {
                if (it->id == id) {
                    found = *it;
                    m_received.erase(it);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

qint64 FrameClient::post(const QString &channel, const QString &method, const Value &arguments)
{
    const qint64 id = nextId();
    send(backend::Frame::call(id, channel, method, arguments));
    return id;
}

backend::Frame FrameClient::call(const QString &channel, const QString &method,
                                 const Value &arguments)
{
    const qint64 id = post(channel, method, arguments);
    const auto answer = next(id);
    if (!answer)
        return backend::Frame::error(id, QStringLiteral("test-timeout"), QString());
    return *answer;
}

QString FrameClient::signUp(const QString &email, const QString &password)
{
    const backend::Frame answer = call(QStringLiteral("quorvel/auth"), QStringLiteral("createUser"),
                                       ValueMap{{QStringLiteral("email"), email},
                                                {QStringLiteral("password"), password},
                                                {QStringLiteral("signIn"), true}});
    return answer.value.toMap()
        .value(QStringLiteral("user"))
        .toMap()
        .value(QStringLiteral("uid"))
        .toString();
}

bool FrameClient::waitForDisconnect(int timeoutMs)
{
    return BackendTestEnvironment::spinUntil(
        [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

RawWebSocket::RawWebSocket(const TestServer &server)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(server.caFile());
    m_socket.setSslConfiguration(tls);
    m_socket.connectToHostEncrypted(u"127.0.0.1"_s, quint16(server.url().port()));
    if (!BackendTestEnvironment::spinUntil([&] { return m_socket.isEncrypted(); }))
        return;
    m_socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    BackendTestEnvironment::spinUntil([&] {
        handshake += m_socket.read(1);
        return handshake.endsWith("\r\n\r\n");
    });
    m_open = handshake.startsWith("HTTP/1.1 101");
}

void RawWebSocket::sendFrame(const QByteArray &payload)
{
    QByteArray frame("\x82", 1);
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(payload.size()) >> shift) & 0xff));
    }
    frame.append(QByteArray(4, '\0')).append(payload);
    m_socket.write(frame);
}

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { collect(m_process.readAllStandardOutput(), m_lines, m_out); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
        const qsizetype before = m_errors.size();
        collect(m_process.readAllStandardError(), m_errors, m_err);
        m_allErrors << m_errors.mid(before);
    });
    m_process.start();
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

void ChildProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
}

QString ChildProcess::take(const QString &prefix, bool fromErrors, int timeoutMs)
{
    QStringList &lines = fromErrors ? m_errors : m_lines;
    QString found;
    BackendTestEnvironment::spinUntil(
        [&] {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(prefix)) {
                    found = lines.takeAt(i);
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

QString ChildProcess::run(const QString &command, int timeoutMs)
{
    m_process.write((command + u'\n').toUtf8());
    QString answer;
    BackendTestEnvironment::spinUntil(
        [&] {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(u"ok "_s) || m_lines[i].startsWith(u"error "_s)) {
                    answer = m_lines.takeAt(i);
                    return true;
                }
            }
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    EXPECT_TRUE(answer.startsWith(u"ok "_s))
        << command.toStdString() << " -> " << answer.toStdString() << "\n"
        << errors().toStdString();
    return answer.mid(3);
}

void ChildProcess::collect(const QByteArray &bytes, QStringList &lines, QByteArray &pending)
{
    pending += bytes;
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
    }
}

ServerProcess::ServerProcess(const QString &database, const QJsonObject &settings)
    : m_database(database)
    , m_settings(settings)
{
    BackendTestEnvironment::ensureApplication();
    if (!m_folder.isValid() || !writeSelfSignedCertificate(m_folder.path()))
        throw std::runtime_error("cannot prepare the server process");
}

ServerProcess::~ServerProcess() = default;

bool ServerProcess::start()
{
    QJsonObject settings = m_settings;
    settings.insert(u"listen"_s, QJsonObject{{u"address"_s, u"127.0.0.1"_s}, {u"port"_s, m_port}});
    settings.insert(u"tls"_s,
                    QJsonObject{{u"certificate"_s, u"server.crt"_s}, {u"key"_s, u"server.key"_s}});
    settings.insert(u"database"_s, m_database);
    settings.insert(u"mail"_s, QJsonObject{{u"outboxFolder"_s, u"outbox"_s}});
    const QString file = QDir(m_folder.path()).filePath(u"server.json"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !out.write(QJsonDocument(settings).toJson()) || !out.flush())
        return false;
    out.close();
    m_process.reset();
    m_process =
        std::make_unique<ChildProcess>(QStringLiteral(QV_SERVER_PROGRAM), QStringList{file});
    const QString started = m_process->take(u"quorvel.server: serving on port"_s, true);
    const QRegularExpressionMatch port = QRegularExpression(u"port (\\d+)"_s).match(started);
    if (!port.hasMatch())
        return false;
    m_port = quint16(port.captured(1).toUInt());
    return true;
}

void ServerProcess::kill()
{
    if (m_process)
        m_process->kill();
}

QUrl ServerProcess::url() const
{
    return QUrl(u"wss://127.0.0.1:%1"_s.arg(m_port));
}

QString ServerProcess::caFile() const
{
    return QDir(m_folder.path()).filePath(u"server.crt"_s);
}

QString ServerProcess::outboxFolder() const
{
    return QDir(m_folder.path()).filePath(u"outbox"_s);
}

StallingRelay::StallingRelay(quint16 targetPort)
    : m_targetPort(targetPort)
{
    QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] { accept(); });
    m_listener.listen(QHostAddress::LocalHost);
}

StallingRelay::~StallingRelay()
{
    // The sockets are the listener's children and go with it.
    m_listener.close();
}

void StallingRelay::accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        auto *server = new QTcpSocket(&m_listener);
        const Link link{client, server};
        m_links.push_back(link);
        QObject::connect(client, &QTcpSocket::readyRead, &m_listener,
                         [this, link] { forward(link); });
        QObject::connect(server, &QTcpSocket::readyRead, &m_listener,
                         [this, link] { forward(link); });
        QObject::connect(server, &QTcpSocket::connected, &m_listener,
                         [this, link] { forward(link); });
        QObject::connect(client, &QTcpSocket::disconnected, server,
                         &QTcpSocket::disconnectFromHost);
        QObject::connect(server, &QTcpSocket::disconnected, client,
                         &QTcpSocket::disconnectFromHost);
        server->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

void StallingRelay::forward(const Link &link)
{
    if (m_stalled || link.server->state() != QAbstractSocket::ConnectedState)
        return;
    if (link.client->bytesAvailable() > 0)
        link.server->write(link.client->readAll());
    if (link.server->bytesAvailable() > 0)
        link.client->write(link.server->readAll());
}

void StallingRelay::setStalled(bool stalled)
{
    m_stalled = stalled;
    if (!stalled)
        for (const Link &link : m_links)
            forward(link);
}

} // namespace qv::test
