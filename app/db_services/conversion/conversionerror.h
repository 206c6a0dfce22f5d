#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// A failed step of a document conversion: the key asset missing or unreadable, a network
/// error, an answer that is not JSON or lacks a member, a file that cannot be read or written.
/// Messages never hold the service key.
class ConversionError : public std::exception
{
public:
    explicit ConversionError(const QString &message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
