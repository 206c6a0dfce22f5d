/*
 * Forwards each CrashReporter call unchanged to the static CrashReporterClient function of the
 * same name. Whether a call is delivered or dropped is up to that client.
 */
#include "crashreporter.h"

#include <client/crashreporter/crashreporterclient.h>

using qv::client::CrashReporterClient;

void CrashReporter::setUserIdentifier(const QString &identifier) noexcept
{
    CrashReporterClient::setUserIdentifier(identifier);
}

void CrashReporter::setCustomKey(const QString &key, const QString &value) noexcept
{
    CrashReporterClient::setCustomKey(key, value);
}

void CrashReporter::log(const QString &line) noexcept
{
    CrashReporterClient::log(line);
}

// fatal is passed through as given; nothing here decides it.
void CrashReporter::recordError(const QString &error, const QString &stackTrace,
                                bool fatal) noexcept
{
    CrashReporterClient::recordError(error, stackTrace, fatal);
}

void CrashReporter::recordToolkitError(const QString &error, const QString &stackTrace,
                                       bool fatal) noexcept
{
    CrashReporterClient::recordToolkitError(error, stackTrace, fatal);
}
