#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// A failed step of a service operation that is neither a backend call nor a record read: a
/// file that cannot be copied, a folder that cannot be removed, a value that is missing or
/// unsafe to use.
class ServiceError : public std::exception
{
public:
    explicit ServiceError(const QString &message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The text form of the exception being handled, for failure reports: a backend error as
/// "[plugin/code] message", any other error by its message. Call only inside a catch block.
QString currentErrorText();
