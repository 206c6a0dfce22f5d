/*
 * Forwards the account screens' payment reads and actions to the DBServices singleton, one
 * coroutine per call. Each method starts the service's task, awaits it and hands back its result
 * unchanged, so any failure handling and neutral results come from the service. The static methods
 * share no state, and none depends on another having run first.
 */
#include "accountbackend.h"

#include <db_services/dbservices.h>

QCoro::Task<QList<Product>> AccountBackend::readProducts()
{
    auto read = DBServices::instance().readProducts();
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<QString>> AccountBackend::findStripeId(QString email)
{
    auto lookup = DBServices::instance().findStripeId(email);
    co_return co_await std::move(lookup);
}

QCoro::Task<bool> AccountBackend::createSubscription(QString customerId, QString priceId,
                                                     QString locale,
                                                     PaymentFunctions::UnopenedPage unopened)
{
    // The unopened-page callback is moved on to the service, which decides whether to call it; the
    // caller sees any address only through that callback.
    auto checkout =
        DBServices::instance().createSubscription(customerId, priceId, locale, std::move(unopened));
    co_return co_await std::move(checkout);
}

QCoro::Task<bool> AccountBackend::updateSubscription(QString subscriptionId, QString priceId)
{
    auto change = DBServices::instance().updateSubscription(subscriptionId, priceId);
    co_return co_await std::move(change);
}

QCoro::Task<bool> AccountBackend::cancelSubscription(QString subscriptionId)
{
    auto cancellation = DBServices::instance().cancelSubscription(subscriptionId);
    co_return co_await std::move(cancellation);
}

QCoro::Task<bool> AccountBackend::updatePaymentInfo(QString customerId,
                                                    PaymentFunctions::UnopenedPage unopened)
{
    auto portal = DBServices::instance().updatePaymentInfo(customerId, std::move(unopened));
    co_return co_await std::move(portal);
}
