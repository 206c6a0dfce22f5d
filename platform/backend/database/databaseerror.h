#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qv::backend {

/// A failed database call: a code as the cloud database reports it ("not-found",
/// "invalid-argument", "unavailable", "data-loss", "internal", ...) and a message for people.
class DatabaseError : public std::exception
{
public:
    DatabaseError(QString code, QString message);

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

    static DatabaseError invalidArgument(const QString &message);
    static DatabaseError notFound(const QString &message);
    static DatabaseError internal(const QString &message);

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace qv::backend
