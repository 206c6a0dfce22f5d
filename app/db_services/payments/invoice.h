#pragma once

#include <QDateTime>
#include <value/value.h>

/// One invoice of a subscription, as the payment back end stores it under
/// "customers"/<customer>/"subscriptions"/<subscription>/"invoices"; only read.
struct Invoice
{
    /// The end of the invoiced period, in local time.
    QDateTime period;
    /// Whether "status" is "paid".
    bool paid = false;

    /// Reads "period_end" (whole seconds since the Unix epoch) and "status". Throws RecordError
    /// when "period_end" is missing, null, not a whole number or too large for a date-time.
    static Invoice fromJson(const qv::ValueMap &document);
    /// "period" as a local ISO-8601 text and "paid".
    qv::ValueMap toJson() const;

    friend bool operator==(const Invoice &, const Invoice &) = default;
};
