/*
 * Runs a loopback HTTP server that records each request and answers with whatever the current
 * script returns, then closes the connection. The constructor listens on a system-chosen port and
 * installs a default script that answers 200 with an empty body. accept gives each connection its
 * own buffer and builds a Request only once the headers and Content-Length bytes have arrived. It
 * then appends the Request to the recorded list before calling the script, and answer and
 * jsonAnswer build the reply text that scripts return.
 */
#include "payments_scriptedserver.h"

#include <QTcpSocket>
#include <memory>

QByteArray ScriptedServer::Request::header(const QByteArray &name) const
{
    // A linear scan, so with repeated headers the earliest one wins; stored names keep their sent
    // case and only the comparison ignores it.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QList<QByteArray> ScriptedServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first.toLower());
    return names;
}

ScriptedServer::ScriptedServer()
{
    // Port 0 lets the system pick a free port, which url reads back through serverPort.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedServer::accept);
    m_script = [](const Request &) {
        return answer(200, {});
    };
}

QUrl ScriptedServer::url(const QString &path) const
{
    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(m_server.serverPort());
    address.setPath(path);
    return address;
}

QByteArray ScriptedServer::answer(int status, const QByteArray &body,
                                  const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    // The length is the body's byte count, so a 12-byte JSON body gives Content-Length: 12.
    text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + body;
}

QByteArray ScriptedServer::jsonAnswer(int status, const QByteArray &json)
{
    return answer(status, json, {{"Content-Type", "application/json; charset=utf-8"}});
}

void ScriptedServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Connections are numbered in the order they are accepted, starting at 0, and
        // Request::connection reports that number.
        const int connection = m_connections++;
        // The buffer is shared by every copy of the lambda, so bytes from several readyRead
        // signals build up for the one connection.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, connection] {
            buffer->append(socket->readAll());
            // Nothing is parsed until the blank line that ends the headers has arrived; earlier
            // chunks stay in the buffer.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            request.connection = connection;
            // Splitting on LF and trimming each line also removes the CR of CRLF line endings.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> start = lines.first().trimmed().split(' ');
            request.method = start.value(0);
            request.target = start.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon < 0)
                    continue;
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
                if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = line.mid(colon + 1).trimmed().toLongLong();
            }
            // The 4 skips the blank line. For example, headers ending at offset 100 with
            // Content-Length 10 need 114 buffered bytes before the request counts as complete.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            m_requests.append(request);
            const QByteArray reply = m_script(request);
            // When the script returns nothing, no bytes are written, but the connection is still
            // closed.
            if (!reply.isEmpty())
                socket->write(reply);
            socket->disconnectFromHost();
        });
    }
}
