#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace qv::emulators {

/// The HTML of the local checkout and portal pages. Every text shown is escaped.
class PaymentPages
{
public:
    struct PortalRow
    {
        QString plan;
        QString price;
        QString status;
    };

    static QByteArray checkout(const QString &sessionId, const QString &email, const QString &plan,
                               const QString &price);
    static QByteArray portal(const QString &email, const QList<PortalRow> &rows,
                             const QUrl &returnUrl);
    static QByteArray message(const QString &title, const QString &text);

    /// An amount in the currency's smallest unit as "12.50 USD".
    static QString formatPrice(qint64 unitAmount, const QString &currency);
};

} // namespace qv::emulators
