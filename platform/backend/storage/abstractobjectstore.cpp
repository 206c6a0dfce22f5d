/*
 * Holds the checks and failures shared by every object store. checkName applies the naming rules
 * in order and returns the first violation it finds, built by invalidName.
 */
#include "abstractobjectstore.h"

#include <QStringList>

namespace qv::backend {

namespace {

BackendFailure invalidName(const QString &why)
{
    return {QStringLiteral("invalid-argument"),
            QStringLiteral("The object name is not valid: ") + why};
}

} // namespace

AbstractObjectStore::~AbstractObjectStore() = default;

BackendFailure AbstractObjectStore::objectNotFound()
{
    return {QStringLiteral("object-not-found"),
            QStringLiteral("No object exists at the desired reference.")};
}

std::optional<BackendFailure> AbstractObjectStore::checkName(const QString &name)
{
    if (name.isEmpty())
        return invalidName(QStringLiteral("it is empty."));
    if (name.startsWith(QLatin1Char('/')))
        return invalidName(QStringLiteral("it starts with \"/\"."));
    if (name.contains(QLatin1Char('\\')))
        return invalidName(QStringLiteral("it holds a backslash."));
    if (name.contains(QChar(0)))
        return invalidName(QStringLiteral("it holds a NUL character."));
    // split keeps empty parts, so "a//b" and "a/" each yield an empty segment; a leading "/" was
    // already refused above. For example, "cases/../x" fails at its ".." segment.
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            return invalidName(QStringLiteral("it has an empty segment."));
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return invalidName(QStringLiteral("it has a \".\" or \"..\" segment."));
    }
    return std::nullopt;
}

} // namespace qv::backend
