/*
 * Runs HTTP requests from tests synchronously. Each public call builds its request through the
 * local helper and passes the reply to finish. finish spins a private event loop until the reply
 * ends or ten seconds pass, then copies the status, body and headers into an HttpAnswer. Because
 * the loop runs on the calling thread, servers that live on that thread keep answering while the
 * test waits.
 */
#include "httptestclient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

QNetworkRequest request(const QUrl &url, const HttpTestClient::Headers &headers)
{
    QNetworkRequest request(url);
    // With manual redirects a 3xx answer comes back as it is, so a test can read its status and
    // Location header rather than the target page.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

QByteArray HttpAnswer::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // Names compare case-insensitively and the first match wins; an absent header gives an
        // empty array.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonObject HttpAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpAnswer HttpTestClient::get(const QUrl &url, const Headers &headers)
{
    return finish(m_manager.get(request(url, headers)));
}

HttpAnswer HttpTestClient::post(const QUrl &url, const QByteArray &body, const Headers &headers)
{
    return finish(m_manager.post(request(url, headers), body));
}

HttpAnswer HttpTestClient::postJson(const QUrl &url, const QByteArray &json, const Headers &headers)
{
    Headers all = headers;
    all.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    return post(url, json, all);
}

HttpAnswer HttpTestClient::postForm(const QUrl &url, QHttpMultiPart *form)
{
    QNetworkReply *reply = m_manager.post(request(url, {}), form);
    // Parenting the multipart to the reply ties its lifetime to the reply, which finish later
    // deletes.
    form->setParent(reply);
    return finish(reply);
}

HttpAnswer HttpTestClient::finish(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A bound so that a server that never answers fails the test instead of hanging it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit finished again, so waiting would only end at
    // the timeout.
    if (!reply->isFinished())
        loop.exec();
    HttpAnswer answer;
    // The status stays 0 when no HTTP answer arrived, for example after the timeout or a refused
    // connection.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    reply->deleteLater();
    return answer;
}
