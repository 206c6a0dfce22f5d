#include "localservices.h"

#include "conversionservice.h"
#include "paymentbackend.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>

namespace qv::emulators {

namespace {

// Only an address on this machine is ours to serve; anything else is a real service.
std::optional<quint16> loopbackPort(const QUrl &url)
{
    if (!url.isValid() || url.port() <= 0)
        return std::nullopt;
    const QString host = url.host();
    if (host != QLatin1String("localhost") && !QHostAddress(host).isLoopback())
        return std::nullopt;
    return quint16(url.port());
}

void warn(QStringList *warnings, const QString &text)
{
    if (warnings)
        warnings->append(text);
}

} // namespace

LocalServices::~LocalServices() = default;

std::unique_ptr<LocalServices> LocalServices::start(backend::BackendApp &app,
                                                    const QString &conversionKeyFile,
                                                    QStringList *warnings,
                                                    std::chrono::milliseconds customerDelay)
{
    std::unique_ptr<LocalServices> services(new LocalServices);
    const deployment::DeploymentSettings &settings = app.settings();

    if (const auto port = loopbackPort(settings.createSubscriptionUrl)) {
        PaymentBackendOptions options;
        options.port = *port;
        options.customerDelay = customerDelay;
        auto payment = std::make_unique<PaymentBackend>(
            backend::DocumentStore::openShared(app.dataFolder()), options);
        QString error;
        if (payment->start(&error)) {
            connect(&app, &backend::BackendApp::accountCreated, payment.get(),
                    &PaymentBackend::accountCreated);
            services->m_payment = std::move(payment);
        } else {
            warn(warnings, QStringLiteral("payment back end not started: %1").arg(error));
        }
    }

    if (const auto port = loopbackPort(settings.conversionServiceUrl)) {
        QString error;
        ConversionServiceOptions options;
        options.port = *port;
        options.apiKey = readConversionKey(conversionKeyFile, &error);
        auto conversion = std::make_unique<ConversionService>(options);
        if (!options.apiKey.isEmpty() && conversion->start(&error))
            services->m_conversion = std::move(conversion);
        else
            warn(warnings, QStringLiteral("conversion service not started: %1").arg(error));
    }
    return services;
}

QByteArray LocalServices::readConversionKey(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(fileName);
        return {};
    }
    const QJsonValue key = QJsonDocument::fromJson(file.readAll())
                               .object()
                               .value(QLatin1String("cloudconvert_api_key"));
    if (!key.isString() || key.toString().isEmpty()) {
        *error = QStringLiteral("%1 holds no \"cloudconvert_api_key\" text").arg(fileName);
        return {};
    }
    return key.toString().toUtf8();
}

} // namespace qv::emulators
