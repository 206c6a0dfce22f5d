#pragma once

#include <QUrl>

namespace qv::deployment {
struct DeploymentSettings;
}

/// The deployment's addresses of the payment back end's four functions (each the function's
/// root, without path or query) and of the pages the payment service returns the user to.
struct PaymentFunctionSettings
{
    QUrl createSubscriptionUrl;
    QUrl updateSubscriptionUrl;
    QUrl cancelSubscriptionUrl;
    QUrl customerPortalUrl;
    QUrl checkoutSuccessUrl;
    QUrl checkoutCancelUrl;
    QUrl portalReturnUrl;

    static PaymentFunctionSettings
    fromDeployment(const qv::deployment::DeploymentSettings &settings);
    /// The addresses of the deployment settings file (see DeploymentSettingsFile::load()).
    /// Throws PaymentError when the file cannot be read.
    static PaymentFunctionSettings loadDeployment();
};
