#pragma once

#include "invoice.h"

#include <QDateTime>
#include <QList>

/// The number kept in a user record's "paymentStatus" that drives the payment warning: 0 no
/// warning, 1 no active subscription (and not a free user), 3 a subscription without invoices,
/// any other value the number of unpaid invoices of the last three months. A count of 1 or 3
/// reads the same as the codes.
class PaymentStatus
{
public:
    static constexpr int noWarning = 0;
    static constexpr int noActiveSubscription = 1;
    static constexpr int noInvoices = 3;

    /// The local date-time made of now's year, month - 1, day, hour, minute and second
    /// (milliseconds 0). Out-of-range parts roll over: from 31 March it is 3 March (2 March in
    /// a leap year), from January it moves into the previous year's December.
    static QDateTime oneMonthAgo(const QDateTime &now);
    /// As oneMonthAgo() with month - 3.
    static QDateTime threeMonthsAgo(const QDateTime &now);

    /// The status of a subscription from its invoices, at the local time now: walking them
    /// oldest first, a paid invoice whose period ends after oneMonthAgo gives 0 at once;
    /// otherwise every unpaid invoice whose period ends after threeMonthsAgo counts one. An
    /// empty list gives noInvoices.
    static int fromInvoices(QList<Invoice> invoices, const QDateTime &now);

private:
    static QDateTime monthsBefore(const QDateTime &now, int months);
};
