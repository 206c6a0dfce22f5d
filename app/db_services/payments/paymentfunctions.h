#pragma once

#include "paymentfunctionsettings.h"

#include <QCoroTask>
#include <QString>
#include <functional>

/// The payment back end's four functions: create, change and cancel a subscription, and open
/// the customer portal. Each is one POST of {"data": {...}} (see FunctionCall); a status other
/// than 200 is a refusal and gives false without a report.
///
/// createSubscription and updatePaymentInfo open the page the back end returns in the user's
/// default browser through the URL opener and complete with true once the opener has opened it,
/// without waiting for the user; false when the opener cannot open it, and then the page's
/// address goes to unopened (when given), so that the person can be shown it. Any failure (no
/// connection, an answer that cannot be decoded or lacks the form, a malformed or non-web
/// address) is reported to the crash reporter with one log line and gives false. Nothing is
/// retried and nothing is stored.
class PaymentFunctions
{
public:
    /// Where the functions find their addresses. An empty member stands for its default: the
    /// addresses of the deployment settings file, read at each call.
    struct Environment
    {
        std::function<PaymentFunctionSettings()> settings;
    };

    /// Told the address of a page that the browser could not be given.
    using UnopenedPage = std::function<void(const QUrl &page)>;

    /// Replaces the environment of the calls that start from now on.
    static void setEnvironment(Environment environment);

    /// Opens the checkout page for a new subscription of customerId to priceId, in locale.
    static QCoro::Task<bool> createSubscription(QString customerId, QString priceId, QString locale,
                                                UnopenedPage unopened = {});
    /// Switches subscriptionId to priceId.
    static QCoro::Task<bool> updateSubscription(QString subscriptionId, QString priceId);
    static QCoro::Task<bool> cancelSubscription(QString subscriptionId);
    /// Opens the customer portal of customerId, where the payment details are changed.
    static QCoro::Task<bool> updatePaymentInfo(QString customerId, UnopenedPage unopened = {});

private:
    static Environment currentEnvironment();
};
