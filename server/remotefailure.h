/*
 * Builds the error values that connections send back for refused, unsupported, over-limit and
 * malformed requests, so that every channel reports them with the same codes.
 */
#pragma once

#include <backend/database/databaseerror.h>

namespace qv::server::failures {

// The answers every channel gives for refused, unknown and malformed requests.

inline backend::DatabaseError permissionDenied()
{
    return {QStringLiteral("permission-denied"),
            QStringLiteral("Missing or insufficient permissions.")};
}
inline backend::DatabaseError unimplemented(const QString &what)
{
    return {QStringLiteral("unimplemented"), what};
}
inline backend::DatabaseError resourceExhausted(const QString &what)
{
    return {QStringLiteral("resource-exhausted"), what};
}
inline backend::DatabaseError invalidArgument(const QString &what)
{
    return backend::DatabaseError::invalidArgument(what);
}

} // namespace qv::server::failures
