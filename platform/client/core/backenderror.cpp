#include "backenderror.h"

namespace qv::client {

BackendError::BackendError(QString plugin, QString code, QString message, Value details)
    : m_plugin(std::move(plugin))
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_details(std::move(details))
    , m_what(text().toUtf8())
{}

QString BackendError::text() const
{
    return QLatin1Char('[') + m_plugin + QLatin1Char('/') + m_code + QStringLiteral("] ") +
           m_message;
}

} // namespace qv::client
