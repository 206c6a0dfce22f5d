/*
 * Supplies the three plans a fresh back end seeds, each pairing a product id, name and description
 * with one monthly price id, a lowercase currency and an amount in the smallest unit, e.g. 199
 * shows as "1.99 USD".
 */
#include "paymentplan.h"

namespace qv::emulators {

QList<PaymentPlan> PaymentPlan::defaults()
{
    return {
        {QStringLiteral("prod_plan1_1gb"), QStringLiteral("Basic"), QStringLiteral("1 GB storage"),
         QStringLiteral("price_plan1_monthly"), QStringLiteral("usd"), 199},
        {QStringLiteral("prod_plan2_5gb"), QStringLiteral("Standard"),
         QStringLiteral("5 GB storage"), QStringLiteral("price_plan2_monthly"),
         QStringLiteral("usd"), 499},
        {QStringLiteral("prod_plan3_10gb"), QStringLiteral("Premium"),
         QStringLiteral("10 GB storage"), QStringLiteral("price_plan3_monthly"),
         QStringLiteral("usd"), 899},
    };
}

} // namespace qv::emulators
