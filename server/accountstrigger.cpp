#include "accountstrigger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qv::server {

namespace {

Q_LOGGING_CATEGORY(lcAccountsTrigger, "quorvel.server.accounts")

} // namespace

AccountsTrigger::AccountsTrigger(QUrl url, QByteArray key, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_key(std::move(key))
{}

AccountsTrigger::~AccountsTrigger() = default;

void AccountsTrigger::accountCreated(const QString &uid, const QString &email)
{
    if (m_url.isEmpty())
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + m_key);
    request.setTransferTimeout(timeoutMs);
    const QJsonObject body{{QStringLiteral("data"), QJsonObject{{QStringLiteral("uid"), uid},
                                                                {QStringLiteral("email"), email}}}};
    QNetworkReply *reply =
        m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [reply, uid] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200)
            qCWarning(lcAccountsTrigger).noquote()
                << "the payment back end did not take the new account" << uid << ": HTTP" << status
                << reply->errorString();
    });
}

} // namespace qv::server
