#include "databaseerror.h"

namespace qv::backend {

DatabaseError::DatabaseError(QString code, QString message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what((m_code + QStringLiteral(": ") + m_message).toUtf8())
{}

DatabaseError DatabaseError::invalidArgument(const QString &message)
{
    return DatabaseError(QStringLiteral("invalid-argument"), message);
}

DatabaseError DatabaseError::notFound(const QString &message)
{
    return DatabaseError(QStringLiteral("not-found"), message);
}

DatabaseError DatabaseError::internal(const QString &message)
{
    return DatabaseError(QStringLiteral("internal"), message);
}

} // namespace qv::backend
