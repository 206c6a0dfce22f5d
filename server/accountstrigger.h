#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace qv::server {

/// Tells the payment back end of every new account, as the hosted payment service's account
/// hook would: POST {"data": {"uid": ..., "email": ...}} with the bearer key, after which the
/// back end writes the account's customer record through the server. The account exists
/// whatever the back end answers; a failure is logged (never the key).
class AccountsTrigger : public QObject
{
    Q_OBJECT
public:
    /// An empty url tells nobody.
    AccountsTrigger(QUrl url, QByteArray key, QObject *parent = nullptr);
    ~AccountsTrigger() override;

    void accountCreated(const QString &uid, const QString &email);

    static constexpr int timeoutMs = 10000;

private:
    QUrl m_url;
    QByteArray m_key;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace qv::server
