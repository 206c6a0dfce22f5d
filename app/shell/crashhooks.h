#pragma once

#include <QString>
#include <exception>
#include <functional>

/// The two crash hooks of the entry routine: toolkit errors and errors that no code caught,
/// both recorded as fatal with the crash reporter.
///
/// A report never disturbs the application: recording happens at most once at a time (a
/// report raised while reporting is dropped), and the recorder's own failures are swallowed.
class CrashHooks
{
public:
    /// Records one error: its text, the stack where it was caught, and whether the toolkit
    /// reported it. The default sends it to CrashReporter as fatal.
    using Recorder =
        std::function<void(const QString &error, const QString &stackTrace, bool toolkitError)>;

    /// Every critical or fatal message of the toolkit (its own logging categories, not the
    /// application's "quorvel.*" ones) goes on to the console as before and is recorded.
    static void installToolkitErrorHandler();
    /// From now on reportUncaught() records, also the errors that escape connected handlers
    /// (HandlerErrors); also records an error that would end the process (std::terminate)
    /// before it does.
    static void installUncaughtErrorHandler();
    /// Removes both hooks (tests).
    static void uninstall();

    /// The handler of an error that no code caught: records it and its stack as fatal (once
    /// the hook is installed; before, it is only written to the console) and answers true,
    /// "handled", so that the application goes on.
    static bool reportUncaught(std::exception_ptr error, const QString &where) noexcept;

    static void setRecorder(Recorder recorder);
    /// The text of an error: what() of a standard exception, else a generic text.
    static QString describe(std::exception_ptr error);
    /// The current call stack, one frame a line.
    static QString stackTrace();
};
