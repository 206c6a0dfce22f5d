#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

/// What a service operation tells the crash reporter when one of its steps fails: an optional
/// user identifier, custom keys in order, and one log line
/// "<log name> failed with Error: <error>, <stack trace>".
///
/// Built before the operation's first step so that the values are those the operation was
/// called with. send() never throws and never waits.
class FailureReport
{
public:
    /// stackTrace is the text of where the failure was caught.
    FailureReport(QString logName, QString stackTrace);

    FailureReport &setUserIdentifier(const QString &identifier);
    FailureReport &addCustomKey(const QString &name, const QString &value);

    const QString &logName() const { return m_logName; }
    QString logLine(const QString &errorText) const;

    /// Sets the user identifier, then the custom keys in order, then logs the line.
    void send(const QString &errorText) const noexcept;

private:
    QString m_logName;
    QString m_stackTrace;
    std::optional<QString> m_userIdentifier;
    QList<QPair<QString, QString>> m_customKeys;
};
