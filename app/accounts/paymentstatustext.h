#pragma once

#include <QColor>
#include <QString>

/// The account page's payment text for a user's PaymentStatus: a localisation key and the
/// colour it is shown in.
struct PaymentStatusText
{
    QString key;
    QColor colour;

    /// 0 "paymentOnTrack" teal, 1 "paymentNotReceived" red, 3 "paymentAccountPaused" red,
    /// any other value "unknown" black.
    static PaymentStatusText forStatus(qint64 paymentStatus);
};
