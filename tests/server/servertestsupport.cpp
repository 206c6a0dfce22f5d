#include "servertestsupport.h"

#include <QDir>
#include <QProcess>
#include <backend/auth/authstore.h>
#include <backend/auth/mailoutbox.h>
#include <backend/database/documentstore.h>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <server/quorvelserver.h>
#include <stdexcept>

namespace qv::test {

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
{
    BackendTestEnvironment::ensureApplication();
    if (!m_folder.isValid() || !writeSelfSignedCertificate(m_folder.path()))
        throw std::runtime_error("cannot prepare the test server");
    const QString data = QDir(m_folder.path()).filePath(QStringLiteral("stores"));
    m_backend.documents = backend::DocumentStore::open(data);
    m_backend.accounts = backend::AuthStore::open(data);
    m_backend.objects = std::make_shared<backend::ObjectStore>(data);
    m_settings.listenAddress = QHostAddress::LocalHost;
    m_settings.port = 0;
    m_settings.certificateFile = QDir(m_folder.path()).filePath(QStringLiteral("server.crt"));
    m_settings.keyFile = QDir(m_folder.path()).filePath(QStringLiteral("server.key"));
    m_settings.outboxFolder = QDir(m_folder.path()).filePath(QStringLiteral("outbox"));
    m_settings.serviceCredential = QStringLiteral("service-credential-for-tests");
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
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(server.caFile());
    m_socket.setSslConfiguration(tls);
    QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived, &m_socket,
                     [this](const QByteArray &message) {
                         if (auto frame = backend::Frame::decode(message))
                             m_received.push_back(*frame);
                     });
    m_socket.open(server.url());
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
    BackendTestEnvironment::spinUntil(
        [&] {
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

backend::Frame FrameClient::call(const QString &channel, const QString &method,
                                 const Value &arguments)
{
    const qint64 id = nextId();
    send(backend::Frame::call(id, channel, method, arguments));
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

} // namespace qv::test
