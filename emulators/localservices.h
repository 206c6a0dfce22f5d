#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace qv::backend {
class BackendApp;
}

namespace qv::emulators {

class ConversionService;
class PaymentBackend;

/// The stand-ins that an embedded deployment runs beside its backend: the payment back end and
/// the conversion service, each at the loopback address the deployment settings give for it.
///
/// When that port is taken, the stand-in listens on a free one and the deployment's addresses of
/// it (in the app's settings and in its file) move there, so the application still reaches it. A
/// service whose address is not on this machine is left to the real one. New accounts of the
/// app get their customer record as the real payment back end would write it.
class LocalServices : public QObject
{
    Q_OBJECT
public:
    ~LocalServices() override;

    /// Starts what app's settings ask for. conversionKeyFile is the application's conversion
    /// settings asset; without a readable key the conversion stand-in stays off. Returns the
    /// services (possibly none running) and puts what could not start into warnings, among them a
    /// stand-in whose new port cannot be written into the deployment file.
    static std::unique_ptr<LocalServices>
    start(backend::BackendApp &app, const QString &conversionKeyFile,
          QStringList *warnings = nullptr,
          std::chrono::milliseconds customerDelay = std::chrono::seconds(3));

    PaymentBackend *paymentBackend() const { return m_payment.get(); }
    ConversionService *conversionService() const { return m_conversion.get(); }

    /// Reads the key from a file of the form {"cloudconvert_api_key": "<key>"}; empty and an
    /// error text when the file is missing or holds no key.
    static QByteArray readConversionKey(const QString &fileName, QString *error);

private:
    LocalServices() = default;

    std::unique_ptr<PaymentBackend> m_payment;
    std::unique_ptr<ConversionService> m_conversion;
};

} // namespace qv::emulators
