#pragma once

#include "httplimits.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>

namespace qv::http {

class HttpConnection;

/// A small HTTP/1.1 server over QTcpServer for the system's loopback web services.
///
/// Every request is read whole before its handler runs, within HttpLimits: heads and bodies
/// are bounded, a body the upload rule accepts streams to a temporary file with a limit of its
/// own, a malformed request is answered 400 and its connection closed, idle or stalled
/// connections close after the idle time, and no more connections are open at once than the
/// cap, which stays well below the process's descriptor limit. Keep-alive, pipelined requests,
/// "Connection: close", "Expect: 100-continue" and chunked bodies are understood; a client that
/// half-closes after its request still gets the answer. Handlers run on the listener's thread
/// and answer at once.
class HttpListener : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    /// Whether the body of the request with this head (no body yet) is an upload, which
    /// streams to a file within maxUploadBytes instead of memory within maxBodyBytes.
    using UploadRule = std::function<bool(const HttpRequest &head)>;

    /// What the listener has seen since it started, for diagnostics and tests.
    struct Counts
    {
        int accepted = 0;
        /// Requests that reached the handler and got its answer.
        int answered = 0;
        /// Requests answered with an error status by the listener itself: malformed, over a
        /// limit or timed out mid-request.
        int refused = 0;
        /// Connections closed for idleness or a stalled request.
        int timedOut = 0;
        /// Connections open now.
        int open = 0;
        /// The most connections open at once.
        int peakOpen = 0;
    };

    explicit HttpListener(HttpLimits limits = {}, QObject *parent = nullptr);
    ~HttpListener() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setUploadRule(UploadRule rule) { m_uploadRule = std::move(rule); }

    /// Listens on address at port (0: any free one). Returns the port, 0 when it is taken.
    quint16 listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }

    const HttpLimits &limits() const { return m_limits; }
    const Counts &counts() const { return m_counts; }

    /// An eighth of the process's descriptor limit, between 8 and 256: several listeners and
    /// the databases of the process must still find descriptors.
    static int defaultMaxConnections();

private:
    friend class HttpConnection;

    void acceptPending();
    void connectionClosed(HttpConnection *connection);
    HttpResponse answer(const HttpRequest &request) const;
    bool isUpload(const HttpRequest &head) const;

    HttpLimits m_limits;
    QTcpServer m_server;
    QTimer m_acceptRetry;
    Handler m_handler;
    UploadRule m_uploadRule;
    Counts m_counts;
};

} // namespace qv::http
