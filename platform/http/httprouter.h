#pragma once

#include "httprequest.h"
#include "httpresponse.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace qv::http {

/// Sends each request to the handler of the first route whose method and path it matches.
///
/// A pattern is a path whose segments may be "<arg>", matching any one non-empty segment; the
/// matched segments reach the handler decoded, in order. A request no route matches goes to the
/// fallback (404 with an empty body unless set).
class HttpRouter
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &, const QStringList &)>;
    using Fallback = std::function<HttpResponse(const HttpRequest &)>;

    /// method empty matches every method.
    void add(const QByteArray &method, const QString &pattern, Handler handler);
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }

    HttpResponse route(const HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QList<QByteArray> segments;
        Handler handler;
    };

    QList<Route> m_routes;
    Fallback m_fallback;
};

} // namespace qv::http
