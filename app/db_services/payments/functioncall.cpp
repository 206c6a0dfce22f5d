/*
 * Sends one payment function call as an HTTP POST and gathers its status, Content-Type and body.
 * body builds the JSON text by hand so that members keep their given order, and jsonString escapes
 * each key and value through the Qt JSON writer. post checks the address, sends the request over
 * its own QNetworkAccessManager, waits for the reply and turns a missing answer, or a read failure
 * on a 200 answer, into a PaymentError.
 */
#include "functioncall.h"

#include "paymenterror.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcFunctionCall, "quorvel.services.payments", QtInfoMsg)

// A JSON string literal for text, escaped as the JSON writer escapes it.
QByteArray jsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets the writer escape it; removing the brackets
    // leaves the literal, e.g. ab gives ["ab"] and then "ab" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

// Built by hand because QJsonObject sorts its keys; members {("b","1"),("a","2")} give
// {"data":{"b":"1","a":"2"}}.
QByteArray FunctionCall::body(const Members &members)
{
    QByteArray data = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            data += ',';
        data += jsonString(members[i].first) + ':' + jsonString(members[i].second);
    }
    data += '}';
    return "{\"data\":" + data + '}';
}

QCoro::Task<FunctionAnswer> FunctionCall::post(QUrl address, Members members)
{
    // The scheme is lowered before comparing, so HTTPS and Http are accepted too.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        throw PaymentError(QStringLiteral("The function address \"%1\" is not a web address")
                               .arg(address.toString()));
    }
    // A manager of its own gives the call a connection of its own, closed with the manager.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    request.setRawHeader(QByteArrayLiteral("Content-Type"),
                         QByteArrayLiteral("application/json; charset=utf-8"));
    // Manual redirects mean a 3xx reaches the caller as its status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The query is left out of the log, as it does not identify the function.
    qCDebug(lcFunctionCall) << "POST" << address.toString(QUrl::RemoveQuery);
    QNetworkReply *reply = manager->post(request, body(members));
    // Waits until the reply finishes; the reply belongs to the manager and is deleted with it when
    // post returns.
    co_await reply;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP answer arrived at all, such as a refused
    // connection.
    if (!status.isValid()) {
        throw PaymentError(QStringLiteral("No answer from %1: %2")
                               .arg(address.toString(QUrl::RemoveQuery), reply->errorString()));
    }
    FunctionAnswer answer;
    answer.status = status.toInt();
    // Qt flags 4xx and 5xx answers as errors as well, so a network error fails the call only when
    // the status is 200; other statuses are returned to the caller.
    if (answer.status == 200 && reply->error() != QNetworkReply::NoError) {
        throw PaymentError(QStringLiteral("Reading the answer of %1 failed: %2")
                               .arg(address.toString(QUrl::RemoveQuery), reply->errorString()));
    }
    answer.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    // The body is read whatever the status, so callers can inspect a refusal.
    answer.body = reply->readAll();
    qCDebug(lcFunctionCall) << "answer" << answer.status;
    co_return answer;
}
