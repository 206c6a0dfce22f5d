#pragma once

#include <QList>
#include <QString>
#include <db_services/filesize.h>
#include <db_services/payments/product.h>
#include <optional>

/// One entry of the plan selector: the product's first price id and its text.
struct PlanEntry
{
    QString priceId;
    QString text;

    friend bool operator==(const PlanEntry &, const PlanEntry &) = default;
};

/// The plans as the account forms offer them, and the storage limit of a plan.
namespace PlanChoices {

/// "<description> ($<amount> <CURRENCY>)": the first price's amount in whole units, rounded
/// to the nearest (a half up), after a dollar sign whatever the currency.
QString entryText(const Product &product);
/// One entry per product with at least one price, in list order.
QList<PlanEntry> entries(const QList<Product> &products);
/// The first price id of the first product; nothing without one.
std::optional<QString> firstPriceId(const QList<Product> &products);

/// The storage limit in gigabytes of the plan whose first price id is priceId: 1, 5 and 10
/// for the first, second and third product, 0 for any later one; the last product that
/// matches decides, and 0 when none does.
int storageLimitGB(const QList<Product> &products, const QString &priceId);
/// Whether a plan of limitGB fits usedStorage: only a size counted in "GB" greater than the
/// limit is refused.
bool planFits(const FileSize &usedStorage, int limitGB);

} // namespace PlanChoices
