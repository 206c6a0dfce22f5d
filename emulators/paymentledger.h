#pragma once

#include "paymentplan.h"

#include <QDateTime>
#include <backend/database/abstractdocumentstore.h>
#include <functional>
#include <optional>

namespace qv::emulators {

/// The payment records the back end keeps in the document database: customers with their
/// subscriptions and invoices, products with their prices, and the free users.
///
/// Ids handed in must pass RandomToken::isPlainId; the callers check them. Database failures
/// propagate as backend::DatabaseError.
class PaymentLedger
{
public:
    using Clock = std::function<QDateTime()>;

    /// A price together with its product.
    struct PriceRef
    {
        QString productId;
        QString priceId;
        qv::ValueMap price;
    };

    /// A subscription found under its customer.
    struct SubscriptionRef
    {
        QString customerDocumentId;
        QString subscriptionId;
        qv::ValueMap fields;

        QString path() const;
    };

    /// store must outlive the ledger; clock gives the current time.
    PaymentLedger(backend::AbstractDocumentStore &store, Clock clock);

    /// Writes plans as products with one active price each when no product exists yet.
    /// Returns whether it wrote them.
    bool seedPlansIfEmpty(const QList<PaymentPlan> &plans);

    /// The customer record of an account: creates "customers"/customerDocumentId with the
    /// e-mail and a new payment-service customer id unless it exists. Returns the customer id.
    QString ensureCustomer(const QString &customerDocumentId, const QString &email);

    /// The customer document whose "stripeId" is stripeId.
    std::optional<backend::StoredDocument> findCustomer(const QString &stripeId);
    /// The active price priceId of an active product.
    std::optional<PriceRef> findActivePrice(const QString &priceId);
    /// The subscription subscriptionId of any customer.
    std::optional<SubscriptionRef> findSubscription(const QString &subscriptionId);

    /// A new active subscription of the customer on price, with its first invoice paid now.
    /// Returns the subscription id.
    QString startSubscription(const QString &customerDocumentId, const PriceRef &price);
    /// Moves the subscription to another price.
    void switchPrice(const SubscriptionRef &subscription, const PriceRef &price);
    /// Ends the subscription now.
    void cancel(const SubscriptionRef &subscription);

    /// Lists email in "freeusers" unless it is there already.
    void addFreeUser(const QString &email);

private:
    qint64 nowSeconds() const;

    backend::AbstractDocumentStore &m_store;
    Clock m_clock;
};

} // namespace qv::emulators
