/*
 * Matches requests against routes in the order they were added, by method and by slash-separated
 * path segments. The decoded wildcard segments go to the first matching handler; otherwise the
 * request goes to the fallback or gets a 404.
 */
#include "httprouter.h"

#include <QUrl>

namespace qv::http {

namespace {

const QByteArray argument = QByteArrayLiteral("<arg>");

} // namespace

void HttpRouter::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    // Patterns are split the same way as request paths. "/items/<arg>" gives the segments "",
    // "items" and "<arg>", so it matches only three-segment paths.
    m_routes.append({method, pattern.toUtf8().split('/'), std::move(handler)});
}

HttpResponse HttpRouter::route(const HttpRequest &request) const
{
    // Split before decoding, so that an encoded "/" stays inside its segment.
    const QList<QByteArray> segments = request.rawPath.split('/');
    for (const Route &route : m_routes) {
        if ((!route.method.isEmpty() && route.method != request.method) ||
            route.segments.size() != segments.size()) {
            continue;
        }
        QStringList arguments;
        bool matches = true;
        for (qsizetype i = 0; matches && i < segments.size(); ++i) {
            if (route.segments[i] == argument) {
                // An empty segment, as in "/items/", never fills a wildcard.
                matches = !segments[i].isEmpty();
                arguments.append(QUrl::fromPercentEncoding(segments[i]));
            } else {
                matches = route.segments[i] == segments[i];
            }
        }
        if (matches)
            return route.handler(request, arguments);
    }
    if (m_fallback)
        return m_fallback(request);
    return HttpResponse(HttpStatus::NotFound);
}

} // namespace qv::http
