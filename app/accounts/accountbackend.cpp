#include "accountbackend.h"

#include <client/database/firestore.h>
#include <db_services/payments/paymentfunctions.h>
#include <db_services/payments/paymentrecords.h>

QCoro::Task<QList<Product>> AccountBackend::readProducts()
{
    co_return co_await PaymentRecords::readProducts(qv::client::Firestore::instance());
}

QCoro::Task<std::optional<QString>> AccountBackend::findStripeId(QString email)
{
    co_return co_await PaymentRecords::findStripeId(qv::client::Firestore::instance(), email);
}

QCoro::Task<bool> AccountBackend::createSubscription(QString customerId, QString priceId,
                                                     QString locale)
{
    co_return co_await PaymentFunctions::createSubscription(customerId, priceId, locale);
}

QCoro::Task<bool> AccountBackend::updateSubscription(QString subscriptionId, QString priceId)
{
    co_return co_await PaymentFunctions::updateSubscription(subscriptionId, priceId);
}

QCoro::Task<bool> AccountBackend::cancelSubscription(QString subscriptionId)
{
    co_return co_await PaymentFunctions::cancelSubscription(subscriptionId);
}

QCoro::Task<bool> AccountBackend::updatePaymentInfo(QString customerId)
{
    co_return co_await PaymentFunctions::updatePaymentInfo(customerId);
}
