#pragma once

#include <QString>

/// The application's use of the crash reporter.
///
/// The calls are fire-and-forget: they return at once, never throw, and their outcome is never
/// looked at. When no crash reporter receives them (as on platforms without one) they are
/// dropped.
class CrashReporter
{
public:
    static void setUserIdentifier(const QString &identifier) noexcept;
    static void setCustomKey(const QString &key, const QString &value) noexcept;
    static void log(const QString &line) noexcept;
    /// An error with the text of where it was caught, as fatal or non-fatal.
    static void recordError(const QString &error, const QString &stackTrace, bool fatal) noexcept;
    /// An error reported by the UI toolkit.
    static void recordToolkitError(const QString &error, const QString &stackTrace,
                                   bool fatal) noexcept;
};
