#pragma once

#include "product.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace qv::client {
class Firestore;
}

/// The reads of the payment documents that the payment back end keeps in the cloud database
/// ("customers" with their subscriptions and invoices, "products" with their prices,
/// "freeusers"). Nothing here writes them.
///
/// Each operation waits for every read in turn, catches every failure of its own steps,
/// reports it to the crash reporter (its custom key and one log line, no user identifier) and
/// completes with its neutral result. database must outlive the call.
class PaymentRecords
{
public:
    /// The active products in query order, each with all its prices. An empty list when there
    /// is none or on failure (a price that cannot be read fails the whole list).
    static QCoro::Task<QList<Product>> readProducts(qv::client::Firestore *database);

    /// The payment-service customer id of the customer whose "email" is email exactly;
    /// nothing when there is no such customer, when its "stripeId" is null, or on failure (a
    /// customer without "stripeId" is one).
    static QCoro::Task<std::optional<QString>> findStripeId(qv::client::Firestore *database,
                                                            QString email);

    /// The id of the first active subscription of the customer with stripeId; "-" when there
    /// is no such customer or subscription, and on failure.
    static QCoro::Task<QString> findSubscriptionId(qv::client::Firestore *database,
                                                   QString stripeId);

    /// Whether email is listed in "freeusers"; false on failure.
    static QCoro::Task<bool> isFreeUser(qv::client::Firestore *database, QString email);

    /// The PaymentStatus of the customer's subscription from its invoices at the clock's
    /// "now": 0 when there is no such customer, 3 when the subscription has no invoices,
    /// otherwise as PaymentStatus::fromInvoices(). 0 on failure (an invoice that vanished or
    /// whose "period_end" is not a whole number is one).
    static QCoro::Task<int> checkPaymentStatus(qv::client::Firestore *database, QString stripeId,
                                               QString subscriptionId);
};
