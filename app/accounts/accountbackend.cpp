#include "accountbackend.h"

#include <client/database/firestore.h>
#include <db_services/payments/paymentfunctions.h>
#include <db_services/payments/paymentrecords.h>

QCoro::Task<QList<Product>> AccountBackend::readProducts()
{
    auto read = PaymentRecords::readProducts(qv::client::Firestore::instance());
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QString>> AccountBackend::findStripeId(QString email)
{
    auto lookup = PaymentRecords::findStripeId(qv::client::Firestore::instance(), email);
    co_return co_await std::move(lookup);
}

QCoro::Task<bool> AccountBackend::createSubscription(QString customerId, QString priceId,
                                                     QString locale)
{
    auto checkout = PaymentFunctions::createSubscription(customerId, priceId, locale);
    co_return co_await std::move(checkout);
}

QCoro::Task<bool> AccountBackend::updateSubscription(QString subscriptionId, QString priceId)
{
    auto change = PaymentFunctions::updateSubscription(subscriptionId, priceId);
    co_return co_await std::move(change);
}

QCoro::Task<bool> AccountBackend::cancelSubscription(QString subscriptionId)
{
    auto cancellation = PaymentFunctions::cancelSubscription(subscriptionId);
    co_return co_await std::move(cancellation);
}

QCoro::Task<bool> AccountBackend::updatePaymentInfo(QString customerId)
{
    auto portal = PaymentFunctions::updatePaymentInfo(customerId);
    co_return co_await std::move(portal);
}
