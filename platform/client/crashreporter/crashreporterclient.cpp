#include "crashreporterclient.h"

#include <QLoggingCategory>
#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>

namespace qv::client {

namespace {

Q_LOGGING_CATEGORY(lcCrashReporter, "quorvel.client.crashreporter", QtInfoMsg)

// Reports must never reach back into the caller, whatever goes wrong on the way: a failure
// here would otherwise surface inside the very error handler that is reporting.
void send(const QString &method, const ValueMap &arguments) noexcept
{
    try {
        engine::BinaryMessenger *messenger = ClientBinding::messenger();
        if (!messenger)
            return;
        const engine::MethodChannel channel(messenger, CrashReporterClient::channelName());
        channel.invokeMethod(method, Value(arguments));
    } catch (...) {
        qCDebug(lcCrashReporter) << "dropped crash report" << method;
    }
}

} // namespace

QString CrashReporterClient::channelName()
{
    return QStringLiteral("quorvel/crashreporter");
}

void CrashReporterClient::setUserIdentifier(const QString &identifier) noexcept
{
    try {
        ValueMap arguments;
        arguments.insert(QStringLiteral("identifier"), identifier);
        send(QStringLiteral("setUserIdentifier"), arguments);
    } catch (...) {
    }
}

void CrashReporterClient::setCustomKey(const QString &key, const QString &value) noexcept
{
    try {
        ValueMap arguments;
        arguments.insert(QStringLiteral("key"), key);
        arguments.insert(QStringLiteral("value"), value);
        send(QStringLiteral("setCustomKey"), arguments);
    } catch (...) {
    }
}

void CrashReporterClient::log(const QString &message) noexcept
{
    try {
        ValueMap arguments;
        arguments.insert(QStringLiteral("message"), message);
        send(QStringLiteral("log"), arguments);
    } catch (...) {
    }
}

namespace {

void sendError(const QString &method, const QString &error, const QString &stackTrace,
               bool fatal) noexcept
{
    try {
        ValueMap arguments;
        arguments.insert(QStringLiteral("error"), error);
        arguments.insert(QStringLiteral("stackTrace"), stackTrace);
        arguments.insert(QStringLiteral("fatal"), fatal);
        send(method, arguments);
    } catch (...) {
    }
}

} // namespace

void CrashReporterClient::recordError(const QString &error, const QString &stackTrace,
                                      bool fatal) noexcept
{
    sendError(QStringLiteral("recordError"), error, stackTrace, fatal);
}

void CrashReporterClient::recordToolkitError(const QString &error, const QString &stackTrace,
                                             bool fatal) noexcept
{
    sendError(QStringLiteral("recordToolkitError"), error, stackTrace, fatal);
}

} // namespace qv::client
