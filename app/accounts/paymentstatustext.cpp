/*
 * Maps the payment status number to its localisation key and colour; status 2 has no case of its
 * own and falls to the default.
 */
#include "paymentstatustext.h"

#include <widgets/brandcolours.h>

PaymentStatusText PaymentStatusText::forStatus(qint64 paymentStatus)
{
    switch (paymentStatus) {
    case 0:
        return {QStringLiteral("paymentOnTrack"), BrandColours::successTeal()};
    case 1:
        return {QStringLiteral("paymentNotReceived"), BrandColours::errorRed()};
    case 3:
        return {QStringLiteral("paymentAccountPaused"), BrandColours::errorRed()};
    default:
        return {QStringLiteral("unknown"), QColor::fromRgba(0xFF000000)};
    }
}
