/*
 * Routes failures to the crash reporter. installToolkitErrorHandler() chains a Qt message handler
 * that records critical and fatal messages from categories not starting with "quorvel".
 * installUncaughtErrorHandler() chains a terminate handler and gives HandlerErrors a reporter.
 * Every path goes through record(), which calls the recorder set by setRecorder(), or
 * CrashReporter when none is set. All state lives in one function-local static; uninstall()
 * restores the earlier handlers and clears the flags, so the hooks can be installed again.
 */
#include "crashhooks.h"

#include <QLoggingCategory>
#include <QStringList>
#include <cstdlib>
#include <db_services/reporting/crashreporter.h>
#include <execinfo.h>
#include <widgets/handlererrors.h>

namespace {
Q_LOGGING_CATEGORY(lcCrash, "quorvel.app.crash")

struct HookState
{
    // Empty by default, which sends records to CrashReporter.
    CrashHooks::Recorder recorder;
    QtMessageHandler previousHandler = nullptr;
    // These flags make each install run once and tell uninstall() what to restore.
    bool toolkitHandlerInstalled = false;
    bool uncaughtHandlerInstalled = false;
    std::terminate_handler previousTerminate = nullptr;
};

HookState &state()
{
    static HookState hooks;
    return hooks;
}

// Per-thread guard against re-entry: a critical message logged while a record is being made would
// otherwise call record() again.
thread_local bool reporting = false;

void record(const QString &error, const QString &stack, bool toolkitError) noexcept
{
    if (reporting)
        return;
    reporting = true;
    // Any exception from the recorder is swallowed, because record() is noexcept and runs inside
    // handlers.
    try {
        if (state().recorder)
            state().recorder(error, stack, toolkitError);
        else if (toolkitError)
            CrashReporter::recordToolkitError(error, stack, true);
        else
            CrashReporter::recordError(error, stack, true);
    } catch (...) {
    }
    reporting = false;
}

void toolkitMessageHandler(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    const QtMessageHandler previous = state().previousHandler;
    // Own categories are left out, so the application's own critical logs, such as the one in
    // reportUncaught(), are not recorded again as toolkit errors.
    const bool ownCategory =
        context.category && QLatin1String(context.category).startsWith(QLatin1String("quorvel"));
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !ownCategory)
        record(qFormatLogMessage(type, context, message), CrashHooks::stackTrace(), true);
    // The earlier handler is always called afterwards, so every message still reaches its previous
    // output.
    if (previous)
        previous(type, context, message);
}

[[noreturn]] void terminateHandler()
{
    // Inside terminate, current_exception() gives the exception in flight or null; describe()
    // turns null into "unknown error".
    record(CrashHooks::describe(std::current_exception()), CrashHooks::stackTrace(), false);
    if (state().previousTerminate)
        state().previousTerminate();
    // Reached only when the earlier handler returns or none was set.
    std::abort();
}

} // namespace

void CrashHooks::installToolkitErrorHandler()
{
    if (state().toolkitHandlerInstalled)
        return;
    state().previousHandler = qInstallMessageHandler(toolkitMessageHandler);
    state().toolkitHandlerInstalled = true;
}

void CrashHooks::installUncaughtErrorHandler()
{
    if (state().uncaughtHandlerInstalled)
        return;
    state().previousTerminate = std::set_terminate(terminateHandler);
    state().uncaughtHandlerInstalled = true;
    HandlerErrors::setReporter(
        [](std::exception_ptr error, const QString &where) { reportUncaught(error, where); });
}

void CrashHooks::uninstall()
{
    // Each hook is restored only if it was installed; installing again after uninstall chains to
    // whatever handlers are current at that time.
    if (state().toolkitHandlerInstalled)
        qInstallMessageHandler(state().previousHandler);
    if (state().uncaughtHandlerInstalled)
        std::set_terminate(state().previousTerminate);
    if (state().uncaughtHandlerInstalled)
        HandlerErrors::setReporter({});
    state().toolkitHandlerInstalled = false;
    state().uncaughtHandlerInstalled = false;
}

bool CrashHooks::reportUncaught(std::exception_ptr error, const QString &where) noexcept
{
    try {
        const QString text = describe(error);
        qCCritical(lcCrash).noquote() << "uncaught error in" << where << ":" << text;
        // Without the uncaught hook only the log line is written; the result is true either way.
        if (state().uncaughtHandlerInstalled)
            record(text, where + QLatin1Char('\n') + stackTrace(), false);
    } catch (...) {
    }
    return true;
}

void CrashHooks::setRecorder(Recorder recorder)
{
    state().recorder = std::move(recorder);
}

QString CrashHooks::describe(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        // Rethrowing is the only way to look inside an exception_ptr; exceptions not derived from
        // std::exception become "unknown error".
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return QString::fromLocal8Bit(exception.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString CrashHooks::stackTrace()
{
    void *frames[48];
    // Captures at most 48 frames; deeper frames are cut off, and a failed symbol lookup gives an
    // empty text.
    const int count = backtrace(frames, 48);
    char **symbols = backtrace_symbols(frames, count);
    QStringList lines;
    if (symbols) {
        // Starts at 1 to leave out the frame of stackTrace() itself.
        for (int i = 1; i < count; ++i)
            lines.append(QString::fromLocal8Bit(symbols[i]));
        free(symbols); // allocated by backtrace_symbols with malloc
    }
    return lines.join(QLatin1Char('\n'));
}
