#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// A stored document that does not have the form of its record kind: a required key missing,
/// null or of another type, a list of texts holding something else, or a time that is neither
/// a native timestamp nor an ISO-8601 text. The message names the kind and the key.
class RecordError : public std::exception
{
public:
    explicit RecordError(const QString &message);

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
