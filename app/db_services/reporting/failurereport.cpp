/*
 * Collects what a failing operation reports and emits all of it in one send(). The user identifier
 * goes first if set, then the custom keys in insertion order. Last comes the line from logLine(),
 * written both to this file's logging category and to the crash reporter.
 */
#include "failurereport.h"

#include "crashreporter.h"

#include <QLoggingCategory>

namespace {
// With the QtInfoMsg threshold, the qCDebug output of this category is off unless logging rules
// enable it, while the crash reporter still gets the line.
Q_LOGGING_CATEGORY(lcFailure, "quorvel.services.failure", QtInfoMsg)
}

FailureReport::FailureReport(QString logName, QString stackTrace)
    : m_logName(std::move(logName))
    , m_stackTrace(std::move(stackTrace))
{}

FailureReport &FailureReport::setUserIdentifier(const QString &identifier)
{
    m_userIdentifier = identifier;
    return *this;
}

FailureReport &FailureReport::addCustomKey(const QString &name, const QString &value)
{
    // Duplicate names are kept and sent in order, so the last value added for a key is the one set
    // last.
    m_customKeys.append({name, value});
    return *this;
}

QString FailureReport::logLine(const QString &errorText) const
{
    // For example, log name "isFreeUser", error "x" and trace "at DBServices::isFreeUser" give
    // "isFreeUser failed with Error: x, at DBServices::isFreeUser".
    return m_logName + QStringLiteral(" failed with Error: ") + errorText + QStringLiteral(", ") +
           m_stackTrace;
}

void FailureReport::send(const QString &errorText) const noexcept
{
    try {
        if (m_userIdentifier)
            CrashReporter::setUserIdentifier(*m_userIdentifier);
        for (const auto &[name, value] : m_customKeys)
            CrashReporter::setCustomKey(name, value);
        const QString line = logLine(errorText);
        qCDebug(lcFailure).noquote() << line;
        CrashReporter::log(line);
    } catch (...) {
        // Reporting never fails the operation that reports.
    }
}
