#pragma once

#include <QString>
#include <exception>
#include <value/value.h>

namespace qv::client {

/// A failure reported by the backend: which client ("auth", "database", "storage", "core"),
/// an error code such as "not-found" or "email-already-in-use", and the service's message.
///
/// details: what the service added for the caller to act on, such as the "file" it could not use.
///
/// text() renders it as the code in square brackets, a blank and the message,
/// "[auth/wrong-password] The password is invalid or the user does not have a password.".
class BackendError : public std::exception
{
public:
    BackendError(QString plugin, QString code, QString message, Value details = {});

    const QString &plugin() const { return m_plugin; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const Value &details() const { return m_details; }
    QString text() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_plugin;
    QString m_code;
    QString m_message;
    Value m_details;
    QByteArray m_what;
};

} // namespace qv::client
