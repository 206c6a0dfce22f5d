#pragma once

#include <QString>
#include <value/value.h>

/// One price of a subscription plan, as the payment back end stores it under
/// "products"/<product id>/"prices"; only read.
struct Price
{
    QString id;
    /// The payment service's currency code.
    QString currency;
    /// The amount in the currency's smallest unit.
    qint64 unit_amount = 0;
    bool active = false;

    /// Reads "id", "currency", "unit_amount" and "active"; a missing or null key keeps its
    /// default. Throws RecordError when a key holds a value of another type (an amount stored
    /// as text or as a real number, for example).
    static Price fromJson(const qv::ValueMap &document);
    /// "id", "currency", "unit_amount", "active", in this order.
    qv::ValueMap toJson() const;

    friend bool operator==(const Price &, const Price &) = default;
};
