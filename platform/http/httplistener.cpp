/*
 * Accepts TCP clients up to a connection cap and hands each one to an HttpConnection. The
 * connection asks answer() and isUpload() for each request and reports back through
 * connectionClosed(). Accepting pauses at the cap or after an accept error, and resumes when a
 * connection closes or the retry timer fires.
 */
#include "httplistener.h"

#include "httpconnection.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <algorithm>
#include <exception>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

Q_LOGGING_CATEGORY(lcHttpListener, "quorvel.http")

namespace qv::http {

HttpListener::HttpListener(HttpLimits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
    // A cap of 0 or less is replaced by the descriptor-derived default. The queue of accepted but
    // unclaimed sockets is held to eight or the cap, whichever is less.
    if (m_limits.maxConnections <= 0)
        m_limits.maxConnections = defaultMaxConnections();
    // Connections the server has accepted but not handed over hold descriptors too.
    m_server.setMaxPendingConnections(std::min(8, m_limits.maxConnections));
    connect(&m_server, &QTcpServer::newConnection, this, &HttpListener::acceptPending);
    // The server stops accepting after an error such as running out of descriptors; it tries
    // again a little later instead of serving nothing from then on.
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(std::chrono::seconds(1));
    // At the cap the retry does nothing; the next connectionClosed() resumes accepting instead.
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        if (m_counts.open < m_limits.maxConnections)
            m_server.resumeAccepting();
    });
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
        qCWarning(lcHttpListener) << "accepting a connection failed:" << error;
        m_server.pauseAccepting();
        m_acceptRetry.start();
    });
}

HttpListener::~HttpListener() = default;

quint16 HttpListener::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port))
        return 0;
    return m_server.serverPort();
}

int HttpListener::defaultMaxConnections()
{
    qint64 descriptors = 1024;
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        descriptors = limit.rlim_cur == RLIM_INFINITY ? qint64(1) << 16 : qint64(limit.rlim_cur);
#endif
    // For example, a limit of 1024 gives 128, an unlimited one gives 65536/8 = 8192 clamped to
    // 256, and 32 gives 4 raised to 8.
    return int(std::clamp<qint64>(descriptors / 8, 8, 256));
}

void HttpListener::acceptPending()
{
    while (m_counts.open < m_limits.maxConnections && m_server.hasPendingConnections()) {
        QTcpSocket *socket = m_server.nextPendingConnection();
        if (!socket)
            break;
        ++m_counts.accepted;
        ++m_counts.open;
        m_counts.peakOpen = std::max(m_counts.peakOpen, m_counts.open);
        // The connection parents itself to this listener and is deleted later through
        // connectionClosed().
        new HttpConnection(socket, this);
    }
    // Further clients wait in the system's queue, holding no descriptor of this process.
    if (m_counts.open >= m_limits.maxConnections)
        m_server.pauseAccepting();
}

void HttpListener::connectionClosed(HttpConnection *connection)
{
    --m_counts.open;
    connection->deleteLater();
    // While an accept error's retry is pending, accepting stays paused until the timer fires.
    if (m_counts.open < m_limits.maxConnections && !m_acceptRetry.isActive()) {
        m_server.resumeAccepting();
        acceptPending();
    }
}

HttpResponse HttpListener::answer(const HttpRequest &request) const
{
    // A missing handler gives 404; a handler that throws std::exception gives 500 after a warning.
    if (!m_handler)
        return HttpResponse(HttpStatus::NotFound);
    try {
        return m_handler(request);
    } catch (const std::exception &error) {
        qCWarning(lcHttpListener) << "handler failed:" << error.what();
    }
    return HttpResponse(HttpStatus::InternalServerError);
}

bool HttpListener::isUpload(const HttpRequest &head) const
{
    return m_limits.maxUploadBytes > 0 && m_uploadRule && m_uploadRule(head);
}

} // namespace qv::http
