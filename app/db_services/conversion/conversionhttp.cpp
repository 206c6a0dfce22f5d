/*
 * Sends the conversion's HTTP requests with Qt networking, awaited through QCoro. The public calls
 * build and check a request with requestFor, then hand it to send. send owns a fresh
 * QNetworkAccessManager for that one request, awaits the reply and turns it into a
 * ConversionAnswer. Only transport failures become ConversionError; any HTTP status is returned to
 * the caller. Logged addresses leave out their query and user info.
 */
#include "conversionhttp.h"

#include "conversionerror.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcConversionHttp, "quorvel.services.conversion", QtInfoMsg)

enum class Verb
{
    Get,
    Post
};

// Errors of the transport itself; the others only restate an HTTP status, whose answer counts.
bool isTransportError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    // ProxyAuthenticationRequired is excluded so that a 407 comes back as an answer. The range
    // covers Qt's connection-level and proxy errors, which are numbered below ContentAccessDenied.
    if (error == E::NoError || error == E::ProxyAuthenticationRequiredError)
        return false;
    return (error > E::NoError && error < E::ContentAccessDenied) ||
           error == E::ProtocolUnknownError || error == E::ProtocolFailure;
}

QString shown(const QUrl &address)
{
    // Download and upload addresses carry signatures in their query.
    return address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

// A quoted value of a Content-Disposition header that cannot break out of its quotes.
QByteArray quotedName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    // The CRLF pair is replaced first so it becomes a single %0D%0A: "a\r\nb" gives "a%0D%0Ab",
    // where replacing a lone '\r' first would have doubled it.
    bytes.replace("\r\n", "%0D%0A").replace('\r', "%0D%0A").replace('\n', "%0D%0A");
    bytes.replace('"', "%22");
    return '"' + bytes + '"';
}

QCoro::Task<ConversionAnswer> send(Verb verb, QNetworkRequest request, QByteArray body,
                                   std::unique_ptr<QHttpMultiPart> form)
{
    // Qt makes the reply a child of its manager, and the form is held in this frame. Both
    // therefore stay alive until the reply has finished and are freed when the coroutine ends.
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkReply *reply = nullptr;
    if (verb == Verb::Get) {
        reply = manager->get(request);
    } else {
        // A POST is answered where it was sent; a redirect counts as the answer.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        reply = form ? manager->post(request, form.get()) : manager->post(request, body);
    }
    const QUrl address = request.url();
    co_await reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An invalid status attribute means no HTTP status line arrived at all.
    if (!status.isValid() || isTransportError(reply->error())) {
        throw ConversionError(QStringLiteral("No complete answer from %1: %2")
                                  .arg(shown(address), reply->errorString()));
    }
    ConversionAnswer answer;
    answer.status = status.toInt();
    // Once the reply has finished, the whole body is buffered, so one readAll takes all of it.
    answer.body = reply->readAll();
    qCDebug(lcConversionHttp) << (verb == Verb::Get ? "GET" : "POST") << shown(address)
                              << answer.status;
    co_return answer;
}

QNetworkRequest requestFor(const QUrl &address, const ConversionHttp::Headers &headers)
{
    // The scheme is lower-cased before comparing, and an address without a host is refused, so a
    // file: address throws here.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        throw ConversionError(QStringLiteral("\"%1\" is not a web address").arg(shown(address)));
    }
    QNetworkRequest request(address);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

} // namespace

QCoro::Task<ConversionAnswer> ConversionHttp::get(QUrl address, Headers headers)
{
    // This is not a coroutine: requestFor runs at the call, so a bad address throws from the call
    // itself, before any task exists.
    return send(Verb::Get, requestFor(address, headers), {}, nullptr);
}

QCoro::Task<ConversionAnswer> ConversionHttp::post(QUrl address, Headers headers, QByteArray body)
{
    return send(Verb::Post, requestFor(address, headers), std::move(body), nullptr);
}

QCoro::Task<ConversionAnswer> ConversionHttp::postForm(QUrl address, FormFields fields,
                                                       QString filePath)
{
    QNetworkRequest request = requestFor(address, {});
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                          "form-data; name=" + quotedName(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    // The file is parented to the form, so it is closed and freed with it once send's frame
    // releases the form. Opening it here makes an unreadable file throw from the call rather than
    // while sending.
    auto *file = new QFile(filePath, form.get());
    if (!file->open(QIODevice::ReadOnly)) {
        throw ConversionError(
            QStringLiteral("The file %1 cannot be read: %2").arg(filePath, file->errorString()));
    }
    QHttpPart filePart;
    filePart.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                          "form-data; name=\"file\"; filename=" +
                              quotedName(QFileInfo(filePath).fileName()));
    filePart.setRawHeader(QByteArrayLiteral("Content-Type"),
                          QByteArrayLiteral("application/octet-stream"));
    filePart.setBodyDevice(file);
    form->append(filePart);
    return send(Verb::Post, std::move(request), {}, std::move(form));
}
