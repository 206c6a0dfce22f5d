/*
 * Builds HTTP responses and turns them into wire bytes. A response holds a status, an ordered
 * header list and a full body. The constructors and the page and redirect factories fill these,
 * and setHeader keeps each name once regardless of case. serialized writes the status line, the
 * headers in insertion order, a Content-Length computed from the body and, on request, Connection:
 * close.
 */
#include "httpresponse.h"

namespace qv::http {

HttpResponse::HttpResponse(HttpStatus status)
    : m_status(status)
{}

HttpResponse::HttpResponse(const QByteArray &contentType, const QByteArray &body, HttpStatus status)
    : m_status(status)
    , m_body(body)
{
    setHeader(QByteArrayLiteral("Content-Type"), contentType);
}

HttpResponse HttpResponse::page(const QByteArray &html, HttpStatus status,
                                const QList<QUrl> &formTargets)
{
    // The directive always allows the page's own origin, and each distinct target origin is
    // appended after it with a space between.
    QByteArray formAction = "'self'";
    QList<QByteArray> origins;
    for (const QUrl &target : formTargets) {
        const QByteArray origin = target
                                      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                      .toEncoded();
        // A relative target such as "/next" yields an empty origin and is skipped. Two targets on
        // the same origin add it only once.
        if (!origin.isEmpty() && !origins.contains(origin)) {
            origins.append(origin);
            formAction += ' ' + origin;
        }
    }
    HttpResponse response(QByteArrayLiteral("text/html; charset=utf-8"), html, status);
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    response.setHeader(QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    // The policy blocks every source except inline styles, limits form posts to the collected
    // origins and forbids framing by any page.
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       "default-src 'none'; style-src 'unsafe-inline'; form-action " + formAction +
                           "; frame-ancestors 'none'");
    return response;
}

HttpResponse HttpResponse::redirect(const QUrl &to, HttpStatus status)
{
    HttpResponse response(status);
    response.setHeader(QByteArrayLiteral("Location"), to.toEncoded());
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    return response;
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : m_headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Every case-insensitive match is removed before appending. A later call therefore replaces
    // the value and moves the header to the end of the serialized order.
    m_headers.removeIf([&name](const auto &header) {
        return name.compare(header.first, Qt::CaseInsensitive) == 0;
    });
    m_headers.append({name, value});
}

QByteArray HttpResponse::serialized(bool withBody, bool close) const
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(int(m_status)) + ' ' + reasonPhrase(m_status) + "\r\n";
    for (const auto &[name, value] : m_headers)
        out += name + ": " + value + "\r\n";
    // The length is taken from the body even when withBody is false, so a HEAD answer states the
    // length the matching GET would carry.
    out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (withBody)
        out += m_body;
    return out;
}

// A value that matches none of the cases, such as HttpStatus(418), falls through the switch to
// "Unknown".
QByteArray HttpResponse::reasonPhrase(HttpStatus status)
{
    switch (status) {
    case HttpStatus::Continue:
        return "Continue";
    case HttpStatus::Ok:
        return "OK";
    case HttpStatus::Created:
        return "Created";
    case HttpStatus::SeeOther:
        return "See Other";
    case HttpStatus::BadRequest:
        return "Bad Request";
    case HttpStatus::Unauthorized:
        return "Unauthorized";
    case HttpStatus::Forbidden:
        return "Forbidden";
    case HttpStatus::NotFound:
        return "Not Found";
    case HttpStatus::MethodNotAllowed:
        return "Method Not Allowed";
    case HttpStatus::RequestTimeout:
        return "Request Timeout";
    case HttpStatus::Conflict:
        return "Conflict";
    case HttpStatus::Gone:
        return "Gone";
    case HttpStatus::PayloadTooLarge:
        return "Content Too Large";
    case HttpStatus::ExpectationFailed:
        return "Expectation Failed";
    case HttpStatus::UnprocessableEntity:
        return "Unprocessable Content";
    case HttpStatus::RequestHeaderFieldsTooLarge:
        return "Request Header Fields Too Large";
    case HttpStatus::InternalServerError:
        return "Internal Server Error";
    case HttpStatus::NotImplemented:
        return "Not Implemented";
    case HttpStatus::HttpVersionNotSupported:
        return "HTTP Version Not Supported";
    }
    return "Unknown";
}

} // namespace qv::http
