/*
 * Builds a Product from a document id, the stored fields and prices that were already read.
 * toJson() turns it back into a map whose "prices" entry lists each price's map form.
 */
#include "product.h"

#include <db_schema/recordreader.h>

Product Product::fromJson(const QString &id, const qv::ValueMap &document, QList<Price> prices)
{
    const RecordReader reader(document, QStringLiteral("Product"));
    Product product;
    // The id comes from the caller, not from the document's fields.
    product.id = id;
    product.name = reader.text(QStringLiteral("name"), QString());
    product.description = reader.text(QStringLiteral("description"), QString());
    product.prices = std::move(prices);
    return product;
}

qv::ValueMap Product::toJson() const
{
    qv::ValueList priceMaps;
    priceMaps.reserve(prices.size());
    for (const Price &price : prices)
        priceMaps.append(price.toJson());
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("prices"), priceMaps},
    };
}
