#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <functional>

/// A loopback HTTP server for tests that records every request byte for byte and answers with
/// whatever the test scripts. Each answer closes its connection.
class ScriptedServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        /// Header lines as sent, names and values as written.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        /// Which accepted connection carried it (0, 1, ...).
        int connection = 0;

        /// The value of the first header called name (any letter case), empty when none.
        QByteArray header(const QByteArray &name) const;
        /// Header names in the order sent, lower case.
        QList<QByteArray> headerNames() const;
    };

    /// Gives the raw answer to a request; an empty answer closes the connection unanswered.
    using Script = std::function<QByteArray(const Request &request)>;

    ScriptedServer();

    QUrl url(const QString &path) const;
    void setScript(Script script) { m_script = std::move(script); }
    const QList<Request> &requests() const { return m_requests; }

    /// A complete answer: status line, the headers given (plus Content-Length and
    /// Connection: close) and body.
    static QByteArray answer(int status, const QByteArray &body,
                             const QList<QPair<QByteArray, QByteArray>> &headers = {});
    static QByteArray jsonAnswer(int status, const QByteArray &json);

private:
    void accept();

    QTcpServer m_server;
    Script m_script;
    QList<Request> m_requests;
    int m_connections = 0;
};
