#pragma once

#include "paymentledger.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <http/httprequest.h>
#include <http/httpresponse.h>
#include <memory>

namespace qv::http {
class HttpListener;
class HttpRouter;
} // namespace qv::http

namespace qv::emulators {

struct PaymentBackendOptions
{
    /// Loopback port to listen on; 0 picks a free one.
    quint16 port = 0;
    /// How long after an account appears its customer record is written.
    std::chrono::milliseconds customerDelay{3000};
    /// The current time; empty means the system clock.
    PaymentLedger::Clock clock;
    /// The plans written into an empty "products" tree at start.
    QList<PaymentPlan> plans = PaymentPlan::defaults();
    /// The key that a call of POST /emulator/accounts must carry as "Authorization: Bearer
    /// <key>". Without one, the route refuses every call. Never logged.
    QByteArray accountsKey;
};

/// The local stand-in for the payment back end, on 127.0.0.1.
///
/// Serves the four functions (POST /createSubscription, /updateSubscription,
/// /cancelSubscription, /createPortalLink, each taking {"data": {...}}), the checkout and portal
/// pages their answers point to, and the pages the checkout and portal return to. Keeps its
/// records in the document store it shares. Checkout and portal sessions live in memory only.
class PaymentBackend : public QObject
{
    Q_OBJECT
public:
    enum class Function
    {
        CreateSubscription,
        UpdateSubscription,
        CancelSubscription,
        CustomerPortal
    };

    PaymentBackend(std::shared_ptr<backend::AbstractDocumentStore> store,
                   PaymentBackendOptions options, QObject *parent = nullptr);
    ~PaymentBackend() override;

    /// Seeds the plans when there are none and starts listening. Returns false and sets error
    /// (when given) when the port cannot be bound or the store fails.
    bool start(QString *error = nullptr);

    /// The port listened on, 0 before start().
    quint16 port() const { return m_port; }
    /// http://127.0.0.1:<port>
    QUrl baseUrl() const;
    /// The address of one of the four functions.
    QUrl functionUrl(Function function) const;
    /// Local pages standing in for where the checkout and the portal send the user back.
    QUrl checkoutSuccessUrl() const;
    QUrl checkoutCancelUrl() const;
    QUrl portalReturnUrl() const;

    /// A new account appeared: its customer record ("customers"/uid with "email" and
    /// "stripeId") is written after the configured delay, unless it exists. Also reachable as
    /// POST /emulator/accounts with {"data": {"uid": ..., "email": ...}} for a back end in
    /// another process, which must carry the accounts key. Returns false for an unusable uid or
    /// e-mail.
    bool accountCreated(const QString &uid, const QString &email);

    /// Lists email in "freeusers". Throws backend::DatabaseError when the store fails.
    void addFreeUser(const QString &email);

signals:
    /// A customer record was written or found in place for uid.
    void customerReady(const QString &uid, const QString &stripeId);

private:
    struct CheckoutSession
    {
        QString customerDocumentId;
        QString priceId;
        QUrl successUrl;
        QUrl cancelUrl;
        bool completed = false;
    };
    struct PortalSession
    {
        QString customerDocumentId;
        QUrl returnUrl;
    };

    void addRoutes();
    void createCustomer(const QString &uid, const QString &email);

    http::HttpResponse createSubscription(const http::HttpRequest &request);
    http::HttpResponse updateSubscription(const http::HttpRequest &request);
    http::HttpResponse cancelSubscription(const http::HttpRequest &request);
    http::HttpResponse createPortalLink(const http::HttpRequest &request);
    http::HttpResponse registerAccount(const http::HttpRequest &request);
    http::HttpResponse checkoutPage(const QString &sessionId);
    http::HttpResponse finishCheckout(const QString &sessionId, bool pay);
    http::HttpResponse portalPage(const QString &sessionId);

    std::unique_ptr<http::HttpRouter> m_router;
    std::unique_ptr<http::HttpListener> m_server;
    std::shared_ptr<backend::AbstractDocumentStore> m_store;
    PaymentBackendOptions m_options;
    PaymentLedger m_ledger;
    quint16 m_port = 0;
    QHash<QString, CheckoutSession> m_checkouts;
    QHash<QString, PortalSession> m_portals;
};

} // namespace qv::emulators
