#pragma once

#include <QList>
#include <QString>

namespace qv::emulators {

/// A storage plan as the payment back end offers it: one product with one monthly price.
struct PaymentPlan
{
    QString productId;
    QString name;
    QString description;
    QString priceId;
    QString currency;
    qint64 unitAmount = 0;

    /// The three plans of a fresh back end, smallest first. Their product ids sort in this
    /// order, so a query without ordering returns them so.
    static QList<PaymentPlan> defaults();
};

} // namespace qv::emulators
