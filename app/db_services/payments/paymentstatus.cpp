#include "paymentstatus.h"

#include <algorithm>

QDateTime PaymentStatus::oneMonthAgo(const QDateTime &now)
{
    return monthsBefore(now, 1);
}

QDateTime PaymentStatus::threeMonthsAgo(const QDateTime &now)
{
    return monthsBefore(now, 3);
}

QDateTime PaymentStatus::monthsBefore(const QDateTime &now, int months)
{
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    // Month arithmetic first, then the day counted from the first of that month, so that a day
    // beyond the month's end runs on into the next month.
    int year = today.year();
    int month = today.month() - months;
    while (month < 1) {
        month += 12;
        --year;
        if (year == 0)
            year = -1; // QDate has no year 0
    }
    const QDate date = QDate(year, month, 1).addDays(today.day() - 1);
    const QTime time(local.time().hour(), local.time().minute(), local.time().second());
    return QDateTime(date, time, Qt::LocalTime);
}

int PaymentStatus::fromInvoices(QList<Invoice> invoices, const QDateTime &now)
{
    if (invoices.isEmpty())
        return noInvoices;
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const Invoice &a, const Invoice &b) { return a.period < b.period; });
    const QDateTime oneMonth = oneMonthAgo(now);
    const QDateTime threeMonths = threeMonthsAgo(now);
    int count = 0;
    for (const Invoice &invoice : std::as_const(invoices)) {
        if (invoice.period > oneMonth && invoice.paid)
            return noWarning;
        if (invoice.period > threeMonths && !invoice.paid)
            ++count;
    }
    return count;
}
