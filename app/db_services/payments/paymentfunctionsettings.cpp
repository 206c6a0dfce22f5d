/*
 * Gathers the payment function addresses from the deployment settings. fromDeployment copies the
 * seven addresses one by one, and loadDeployment first reads the deployment settings file and
 * turns a failed read into a PaymentError.
 */
#include "paymentfunctionsettings.h"

#include "paymenterror.h"

#include <deployment/deploymentsettingsfile.h>

PaymentFunctionSettings
PaymentFunctionSettings::fromDeployment(const qv::deployment::DeploymentSettings &settings)
{
    PaymentFunctionSettings addresses;
    addresses.createSubscriptionUrl = settings.createSubscriptionUrl;
    addresses.updateSubscriptionUrl = settings.updateSubscriptionUrl;
    addresses.cancelSubscriptionUrl = settings.cancelSubscriptionUrl;
    addresses.customerPortalUrl = settings.customerPortalUrl;
    addresses.checkoutSuccessUrl = settings.checkoutSuccessUrl;
    addresses.checkoutCancelUrl = settings.checkoutCancelUrl;
    addresses.portalReturnUrl = settings.portalReturnUrl;
    return addresses;
}

PaymentFunctionSettings PaymentFunctionSettings::loadDeployment()
{
    QString error;
    // A failed load is reported with the text that load left in error.
    const auto settings = qv::deployment::DeploymentSettingsFile::load(&error);
    if (!settings) {
        throw PaymentError(QStringLiteral("The deployment settings cannot be read: %1").arg(error));
    }
    // The addresses are copied as stored, without checks; FunctionCall::post rejects one that is
    // not a web address when it is used.
    return fromDeployment(*settings);
}
