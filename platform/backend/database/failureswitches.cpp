#include "failureswitches.h"

namespace qv::backend {

namespace {

QString standardMessage(const QString &code)
{
    if (code == QLatin1String("unavailable"))
        return QStringLiteral("The service is currently unavailable.");
    if (code == QLatin1String("permission-denied"))
        return QStringLiteral("Missing or insufficient permissions.");
    if (code == QLatin1String("not-found"))
        return QStringLiteral("Some requested document was not found.");
    if (code == QLatin1String("deadline-exceeded"))
        return QStringLiteral("Deadline expired before operation could complete.");
    return QStringLiteral("The operation failed (%1).").arg(code);
}

} // namespace

void FailureSwitches::failNext(Operation operation, const QString &path, const QString &code,
                               const QString &message)
{
    m_switches.append({operation, path, code, message, true});
}

void FailureSwitches::failAll(Operation operation, const QString &path, const QString &code,
                              const QString &message)
{
    m_switches.append({operation, path, code, message, false});
}

void FailureSwitches::clear()
{
    m_switches.clear();
}

std::optional<DatabaseError> FailureSwitches::take(Operation operation, const QString &path)
{
    for (qsizetype i = 0; i < m_switches.size(); ++i) {
        const Switch &s = m_switches[i];
        if (s.operation != operation || (!s.path.isEmpty() && s.path != path))
            continue;
        DatabaseError error(s.code, s.message.isEmpty() ? standardMessage(s.code) : s.message);
        if (s.once)
            m_switches.removeAt(i);
        return error;
    }
    return std::nullopt;
}

} // namespace qv::backend
