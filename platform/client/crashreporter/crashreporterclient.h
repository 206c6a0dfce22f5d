#pragma once

#include <QString>

namespace qv::client {

/// The crash reporter client: user identifier, custom keys, log lines and error records.
///
/// Every call is sent on the method channel channelName() through the messenger of
/// ClientBinding and is never answered back to the caller: no reply is awaited, nothing is
/// returned and nothing throws. Without a messenger, or when nobody handles the channel, the
/// calls simply lead nowhere.
///
/// Methods and arguments on the channel (all arguments in one map):
///   "setUserIdentifier"  {"identifier"}
///   "setCustomKey"       {"key", "value"}
///   "log"                {"message"}
///   "recordError"        {"error", "stackTrace", "fatal"}
///   "recordToolkitError" {"error", "stackTrace", "fatal"}
class CrashReporterClient
{
public:
    static QString channelName();

    static void setUserIdentifier(const QString &identifier) noexcept;
    static void setCustomKey(const QString &key, const QString &value) noexcept;
    static void log(const QString &message) noexcept;
    /// An error the application caught or that reached its uncaught-error hook.
    static void recordError(const QString &error, const QString &stackTrace, bool fatal) noexcept;
    /// An error that the UI toolkit reported (while building or drawing, for example).
    static void recordToolkitError(const QString &error, const QString &stackTrace,
                                   bool fatal) noexcept;
};

} // namespace qv::client
