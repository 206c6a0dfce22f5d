/*
 * Turns the product list into selector entries and storage limits, using each product's first
 * price and skipping products that have none.
 */
#include "planchoices.h"

#include <cmath>

namespace PlanChoices {

QString entryText(const Product &product)
{
    // The caller must pass a product with at least one price; entries() checks this before
    // calling.
    const Price &price = product.prices.constFirst();
    // Adding 0.5 before floor rounds halves up: 999 cents gives 9.99 + 0.5 = 10.49, floor 10, and
    // 950 gives exactly 10.
    const auto whole = static_cast<qint64>(std::floor(double(price.unit_amount) / 100.0 + 0.5));
    return product.description + QStringLiteral(" ($") + QString::number(whole) + QLatin1Char(' ') +
           price.currency.toUpper() + QLatin1Char(')');
}

QList<PlanEntry> entries(const QList<Product> &products)
{
    QList<PlanEntry> result;
    for (const Product &product : products)
        if (!product.prices.isEmpty())
            result.append({product.prices.constFirst().id, entryText(product)});
    return result;
}

std::optional<QString> firstPriceId(const QList<Product> &products)
{
    if (products.isEmpty() || products.constFirst().prices.isEmpty())
        return std::nullopt;
    return products.constFirst().prices.constFirst().id;
}

int storageLimitGB(const QList<Product> &products, const QString &priceId)
{
    static constexpr int limits[] = {1, 5, 10};
    int limit = 0;
    for (qsizetype position = 0; position < products.size(); ++position) {
        const Product &product = products[position];
        if (!product.prices.isEmpty() && product.prices.constFirst().id == priceId)
            limit = position < 3 ? limits[position] : 0;
    }
    return limit;
}

bool planFits(const FileSize &usedStorage, int limitGB)
{
    // A size in any other unit passes whatever its number, e.g. 5000 in "MB" against a 1 GB limit.
    return !(usedStorage.unit == QLatin1String("GB") && usedStorage.size > limitGB);
}

} // namespace PlanChoices
