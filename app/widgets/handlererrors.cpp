/*
 * Keeps one process-wide reporter in a function-local static and sends each caught error to it, or
 * to the critical log with the error's message when none is set.
 */
#include "handlererrors.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcHandlers, "quorvel.app.handlers")

HandlerErrors::Reporter &installedReporter()
{
    static HandlerErrors::Reporter reporter;
    return reporter;
}

QString describe(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr: a std::exception gives what(),
        // anything else a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an error that is not a standard exception");
    }
}

} // namespace

void HandlerErrors::setReporter(Reporter reporter)
{
    installedReporter() = std::move(reporter);
}

void HandlerErrors::report(std::exception_ptr error, const QString &where) noexcept
{
    try {
        if (installedReporter())
            installedReporter()(error, where);
        else
            qCCritical(lcHandlers).noquote()
                << "uncaught error in" << where << ":" << describe(error);
    } catch (...) {
        // Reporting must never disturb the handler's screen.
    }
}
