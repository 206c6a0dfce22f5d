#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <utility>

namespace qv::http {

/// One HTTP request as an HttpListener read it: the head checked, the body complete.
struct HttpRequest
{
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    /// The method token as sent ("GET", "POST", ...).
    QByteArray method;
    /// The path as sent, still percent-encoded, without the query.
    QByteArray rawPath;
    /// The path with its percent-encoding undone.
    QString path;
    QUrlQuery query;
    /// In the order sent, names in lower case, values without surrounding white space.
    Headers headers;
    /// The body, when it is held in memory.
    QByteArray body;
    /// The file the body was written to when the listener's upload rule took it as an upload;
    /// the file is removed once the handler returns.
    QString bodyFile;
    qint64 bodySize = 0;

    /// The first value of the header name (any case), empty when it was not sent.
    QByteArray header(QByteArrayView name) const;
    /// Whether the header name holds token among its comma-separated values (any case).
    bool headerHasToken(QByteArrayView name, QByteArrayView token) const;
};

} // namespace qv::http
