#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <utility>

namespace qv::http {

/// The statuses the system's web services answer with.
enum class HttpStatus
{
    Continue = 100,
    Ok = 200,
    Created = 201,
    SeeOther = 303,
    BadRequest = 400,
    Unauthorized = 401,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    RequestTimeout = 408,
    Conflict = 409,
    Gone = 410,
    PayloadTooLarge = 413,
    ExpectationFailed = 417,
    UnprocessableEntity = 422,
    RequestHeaderFieldsTooLarge = 431,
    InternalServerError = 500,
    NotImplemented = 501,
    HttpVersionNotSupported = 505,
};

/// One answer of an HttpListener's handler: status, headers and the whole body. The listener
/// adds Content-Length and Connection itself.
class HttpResponse
{
public:
    explicit HttpResponse(HttpStatus status = HttpStatus::Ok);
    HttpResponse(const QByteArray &contentType, const QByteArray &body,
                 HttpStatus status = HttpStatus::Ok);

    /// A page of the system's own (UTF-8 HTML), with headers that keep it out of caches,
    /// referrers and frames and let it load nothing from elsewhere: its addresses may hold
    /// one-time codes and session ids. Its forms post to its own origin and, when given, to the
    /// origins of formTargets (where a posted form is sent on).
    static HttpResponse page(const QByteArray &html, HttpStatus status = HttpStatus::Ok,
                             const QList<QUrl> &formTargets = {});
    /// A page that sends the browser to to.
    static HttpResponse redirect(const QUrl &to, HttpStatus status = HttpStatus::SeeOther);

    HttpStatus status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    /// The first value of the header name (any case), empty when it is not set.
    QByteArray header(QByteArrayView name) const;
    /// Sets name to value, replacing every earlier value of it.
    void setHeader(const QByteArray &name, const QByteArray &value);

    /// The bytes on the wire. withBody is false for an answer to HEAD; close adds
    /// "Connection: close".
    QByteArray serialized(bool withBody, bool close) const;

    static QByteArray reasonPhrase(HttpStatus status);

private:
    HttpStatus m_status;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
};

} // namespace qv::http
