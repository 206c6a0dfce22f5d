/*
 * Starts the local payment back end and conversion service that an embedded deployment's settings
 * point at. Each one starts only when its configured address is on this machine and names a port.
 * A factory lambda builds each service for a given port, and startOnLoopback tries the configured
 * port, then a free one, and asks the BackendApp to move the deployment's address to whichever
 * port was bound. The payment service is then connected to the app's accountCreated signal, and
 * the conversion service first needs a key read from a JSON file. Failures become warning texts
 * rather than aborting, so the returned object may hold neither service.
 */
#include "localservices.h"

#include "conversionservice.h"
#include "paymentbackend.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <backend/core/backendapp.h>
#include <backend/stores/storefactory.h>

namespace qv::emulators {

namespace {

using deployment::DeploymentSettingsFile;
using LocalService = DeploymentSettingsFile::LocalService;

// Only an address on this machine is ours to serve; anything else is a real service.
std::optional<quint16> loopbackPort(const QUrl &url)
{
    if (url.port() <= 0 || !DeploymentSettingsFile::isLoopback(url))
        return std::nullopt;
    return quint16(url.port());
}

// Appends only when the caller asked for warnings; a null list makes every warning silent.
void warn(QStringList *warnings, const QString &text)
{
    if (warnings)
        warnings->append(text);
}

// Starts the stand-in make(port) builds on the deployment's port, or on a free one when that is
// taken (by an earlier run or another program), moving the deployment's addresses to it: a
// taken port must not leave the application without its service. Nothing when neither works.
template<typename Service, typename Make>
std::unique_ptr<Service> startOnLoopback(backend::BackendApp &app, LocalService which, quint16 port,
                                         Make make, QString *error)
{
    std::unique_ptr<Service> service = make(port);
    // Both attempts write to the same error pointer, so when both fail, error holds the second
    // attempt's text.
    if (!service->start(error)) {
        // A fresh service is built because the first one failed to start; port 0 lets the listener
        // pick any free port.
        service = make(0);
        if (!service->start(error))
            return nullptr;
    }
    // The deployment's address moves only when the bound port differs from the configured one. If
    // that move fails, the running service is discarded and the caller sees nullptr with error
    // set.
    if (service->port() != port && !app.moveLocalService(which, service->port(), error))
        return nullptr;
    return service;
}

} // namespace

LocalServices::~LocalServices() = default;

std::unique_ptr<LocalServices> LocalServices::start(backend::BackendApp &app,
                                                    const QString &conversionKeyFile,
                                                    QStringList *warnings,
                                                    std::chrono::milliseconds customerDelay)
{
    // The constructor is private, so std::make_unique cannot reach it from here.
    std::unique_ptr<LocalServices> services(new LocalServices);
    const deployment::DeploymentSettings &settings = app.settings();

    // createSubscriptionUrl decides whether the payment back end runs here at all.
    if (const auto port = loopbackPort(settings.createSubscriptionUrl)) {
        // Captures app and customerDelay by reference, which is fine because startOnLoopback calls
        // it only before start returns. Each call builds a new PaymentBackend over the documents
        // store for the app's settings.
        const auto make = [&](quint16 listenPort) {
            PaymentBackendOptions options;
            options.port = listenPort;
            options.customerDelay = customerDelay;
            return std::make_unique<PaymentBackend>(
                backend::StoreFactory::documents(app.settings()), options);
        };
        QString error;
        services->m_payment =
            startOnLoopback<PaymentBackend>(app, LocalService::PaymentBackend, *port, make, &error);
        // The connection hands each new account to the payment back end, which writes its customer
        // record after customerDelay.
        if (services->m_payment)
            connect(&app, &backend::BackendApp::accountCreated, services->m_payment.get(),
                    &PaymentBackend::accountCreated);
        else
            warn(warnings, QStringLiteral("payment back end not started: %1").arg(error));
    }

    if (const auto port = loopbackPort(settings.conversionServiceUrl)) {
        QString error;
        // The key is read once, before the factory, so both port attempts share it; a read failure
        // leaves apiKey empty and error filled.
        const QByteArray apiKey = readConversionKey(conversionKeyFile, &error);
        const auto make = [&](quint16 listenPort) {
            ConversionServiceOptions options;
            options.port = listenPort;
            options.apiKey = apiKey;
            return std::make_unique<ConversionService>(options);
        };
        // With an empty key the service is never built, m_conversion stays null, and the warning
        // below carries readConversionKey's text.
        if (!apiKey.isEmpty())
            services->m_conversion = startOnLoopback<ConversionService>(
                app, LocalService::ConversionService, *port, make, &error);
        if (!services->m_conversion)
            warn(warnings, QStringLiteral("conversion service not started: %1").arg(error));
    }
    // Returned even when neither service runs; callers check paymentBackend() and
    // conversionService() for null.
    return services;
}

QByteArray LocalServices::readConversionKey(const QString &fileName, QString *error)
{
    QFile file(fileName);
    // error is written without a null check, so every caller must pass a valid pointer.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(fileName);
        return {};
    }
    // Malformed JSON or a top level that is not an object yields an empty object, and its missing
    // member then fails the check below.
    const QJsonValue key = QJsonDocument::fromJson(file.readAll())
                               .object()
                               .value(QLatin1String("cloudconvert_api_key"));
    // A number, a missing member and an empty string are all refused, so an empty return always
    // comes with an error text.
    if (!key.isString() || key.toString().isEmpty()) {
        *error = QStringLiteral("%1 holds no \"cloudconvert_api_key\" text").arg(fileName);
        return {};
    }
    return key.toString().toUtf8();
}

} // namespace qv::emulators
