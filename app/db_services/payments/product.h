#pragma once

#include "price.h"

#include <QList>
#include <QString>
#include <value/value.h>

/// A subscription plan as shown to the user: a document of "products" with its prices.
struct Product
{
    /// The product document's id.
    QString id;
    /// "name", the empty text when absent or null.
    QString name;
    /// "description", the empty text when absent or null.
    QString description;
    /// Every price of the plan in the order the database returns them, inactive ones included.
    QList<Price> prices;

    /// The product with document id id from its stored fields and its prices. Throws
    /// RecordError when "name" or "description" holds something other than text.
    static Product fromJson(const QString &id, const qv::ValueMap &document, QList<Price> prices);
    /// "id", "name", "description", "prices" (the prices' map forms), in this order.
    qv::ValueMap toJson() const;

    friend bool operator==(const Product &, const Product &) = default;
};
