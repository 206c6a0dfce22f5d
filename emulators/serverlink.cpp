#include "serverlink.h"

#include <QLoggingCategory>
#include <QWebSocket>
#include <backend/wire/frame.h>
#include <backend/wire/serversocket.h>

namespace qv::emulators {

namespace {

Q_LOGGING_CATEGORY(lcServerLink, "quorvel.emulators.server")

const QString authChannel = QStringLiteral("quorvel/auth");

ServerAnswer unavailable(const QString &message)
{
    return {{}, QStringLiteral("unavailable"), message};
}

} // namespace

ServerLink::ServerLink(QUrl url, QString caFile, QString credential)
    : m_url(std::move(url))
    , m_caFile(std::move(caFile))
    , m_credential(std::move(credential))
{}

ServerLink::~ServerLink()
{
    failAll(QStringLiteral("unavailable"), QStringLiteral("The payment back end is stopping."));
}

void ServerLink::call(const QString &channel, const QString &method, const Value &arguments,
                      std::shared_ptr<std::promise<ServerAnswer>> promise)
{
    const qint64 id = ++m_lastId;
    m_pending.emplace(id, std::move(promise));
    const QByteArray frame = backend::Frame::call(id, channel, method, arguments).encode();
    if (m_open) {
        m_socket->sendBinaryMessage(frame);
        return;
    }
    m_queued.append(frame);
    if (!m_socket)
        connectNow();
}

void ServerLink::connectNow()
{
    QString problem;
    m_socket = backend::newServerSocket(m_caFile, this, &problem);
    if (!problem.isEmpty())
        qCWarning(lcServerLink).noquote() << problem;
    connect(m_socket, &QWebSocket::connected, this, &ServerLink::opened);
    connect(m_socket, &QWebSocket::disconnected, this, &ServerLink::dropped);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &ServerLink::receive);
    // A connection that never opens (refused, TLS refused) ends without "disconnected".
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (!m_open)
            dropped();
    });
    connect(m_socket, &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            qCWarning(lcServerLink).noquote() << "TLS:" << error.errorString();
    });
    m_socket->open(m_url);
}

void ServerLink::opened()
{
    m_open = true;
    // The server handles a connection's frames in order: the calls queued behind the sign-in
    // already act as the service.
    const qint64 id = ++m_lastId;
    m_pending.emplace(id, nullptr);
    m_socket->sendBinaryMessage(
        backend::Frame::call(id, authChannel, QStringLiteral("signInService"),
                             ValueMap{{QStringLiteral("credential"), m_credential}})
            .encode());
    for (const QByteArray &frame : std::exchange(m_queued, {}))
        m_socket->sendBinaryMessage(frame);
}

void ServerLink::dropped()
{
    if (!m_socket)
        return;
    qCWarning(lcServerLink).noquote()
        << "connection to" << m_url.toString() << "ended:" << m_socket->errorString();
    m_socket->disconnect(this);
    m_socket->deleteLater();
    m_socket = nullptr;
    m_open = false;
    m_queued.clear();
    failAll(QStringLiteral("unavailable"),
            QStringLiteral("The server at %1 cannot be reached.").arg(m_url.toString()));
}

void ServerLink::receive(const QByteArray &bytes)
{
    QString error;
    const std::optional<backend::Frame> frame =
        backend::Frame::decode(bytes, &error, backend::Frame::maxAnswerSize);
    if (!frame) {
        qCWarning(lcServerLink).noquote() << "unreadable frame from the server:" << error;
        return;
    }
    const auto pending = m_pending.find(frame->id);
    if (pending == m_pending.end())
        return;
    const std::shared_ptr<std::promise<ServerAnswer>> promise = pending->second;
    m_pending.erase(pending);
    const bool failed = frame->type == backend::Frame::Type::Error;
    if (!promise) {
        // The sign-in: without it nothing that waits can succeed.
        if (failed) {
            qCWarning(lcServerLink).noquote()
                << "the server refused the service credential:" << frame->code;
            failAll(frame->code, frame->message);
        }
        return;
    }
    promise->set_value(failed ? ServerAnswer{{}, frame->code, frame->message}
                              : ServerAnswer{frame->value, {}, {}});
}

void ServerLink::failAll(const QString &code, const QString &message)
{
    for (auto &[id, promise] : std::exchange(m_pending, {}))
        if (promise)
            promise->set_value(code == QLatin1String("unavailable")
                                   ? unavailable(message)
                                   : ServerAnswer{{}, code, message});
}

} // namespace qv::emulators
