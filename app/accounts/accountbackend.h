#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <db_services/payments/paymentfunctions.h>
#include <db_services/payments/product.h>
#include <optional>

/// The payment reads and functions that the account screens use, through the service
/// object, in one place.
///
/// None throws: each reports its own failures and completes with its neutral result (an
/// empty list, nothing, false).
class AccountBackend
{
public:
    /// The active products with their prices.
    static QCoro::Task<QList<Product>> readProducts();
    /// The payment-service customer id of the customer with exactly this e-mail.
    static QCoro::Task<std::optional<QString>> findStripeId(QString email);
    /// Opens the checkout page of a new subscription in the browser; a page the browser could
    /// not be given goes to unopened.
    static QCoro::Task<bool> createSubscription(QString customerId, QString priceId, QString locale,
                                                PaymentFunctions::UnopenedPage unopened = {});
    static QCoro::Task<bool> updateSubscription(QString subscriptionId, QString priceId);
    static QCoro::Task<bool> cancelSubscription(QString subscriptionId);
    /// Opens the customer portal in the browser, like createSubscription.
    static QCoro::Task<bool> updatePaymentInfo(QString customerId,
                                               PaymentFunctions::UnopenedPage unopened = {});
};
