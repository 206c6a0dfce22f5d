#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// A failed step of a payment operation that is neither a backend call nor a record read: a
/// network error, an answer that cannot be decoded or lacks the expected form, a missing
/// setting.
class PaymentError : public std::exception
{
public:
    explicit PaymentError(const QString &message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    /// The text form of the exception being handled, for failure reports: a backend error as
    /// "[plugin/code] message", any other error by its message. Call only inside a catch block.
    static QString currentText();

private:
    QString m_message;
    QByteArray m_utf8;
};
