#pragma once

#include <QByteArray>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>
#include <utility>

/// What a loopback server answered.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;
    /// The body as a JSON object (empty when it is none).
    QJsonObject json() const;
};

/// Blocking HTTP calls for tests: each runs the event loop until its answer is in, so the
/// servers under test (on the same thread) can answer. Redirects are not followed.
class HttpTestClient
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    HttpAnswer get(const QUrl &url, const Headers &headers = {});
    HttpAnswer post(const QUrl &url, const QByteArray &body, const Headers &headers = {});
    /// POST of a JSON body with "Content-Type: application/json; charset=utf-8".
    HttpAnswer postJson(const QUrl &url, const QByteArray &json, const Headers &headers = {});
    /// multipart/form-data POST; takes ownership of form.
    HttpAnswer postForm(const QUrl &url, QHttpMultiPart *form);

private:
    HttpAnswer finish(class QNetworkReply *reply);

    QNetworkAccessManager m_manager;
};
