/*
 * Builds the BackendFailure values the auth code returns, each pairing a fixed code string with a
 * default message, so the service and the store can return them directly into a Result.
 */
#pragma once

#include <backend/core/backendfailure.h>

namespace qv::backend::authfailures {

// The authentication service's error codes with its default messages.

inline BackendFailure emailAlreadyInUse()
{
    return {QStringLiteral("email-already-in-use"),
            QStringLiteral("The email address is already in use by another account.")};
}
inline BackendFailure invalidEmail()
{
    return {QStringLiteral("invalid-email"),
            QStringLiteral("The email address is badly formatted.")};
}
inline BackendFailure weakPassword()
{
    return {QStringLiteral("weak-password"),
            QStringLiteral("Password should be at least 6 characters")};
}
inline BackendFailure userNotFound()
{
    return {QStringLiteral("user-not-found"),
            QStringLiteral("There is no user record corresponding to this identifier. The user "
                           "may have been deleted.")};
}
inline BackendFailure wrongPassword()
{
    return {QStringLiteral("wrong-password"),
            QStringLiteral("The password is invalid or the user does not have a password.")};
}
inline BackendFailure noCurrentUser()
{
    return {QStringLiteral("no-current-user"), QStringLiteral("No user is currently signed in.")};
}
inline BackendFailure requiresRecentLogin()
{
    return {QStringLiteral("requires-recent-login"),
            QStringLiteral("This operation is sensitive and requires recent authentication. Log "
                           "in again before retrying this request.")};
}
// One code covers unknown, expired, wrong-kind and already-used codes alike, because peekToken
// returns it whenever its token query finds no row.
inline BackendFailure invalidActionCode()
{
    return {QStringLiteral("invalid-action-code"),
            QStringLiteral("The action code is invalid. This can happen if the code is "
                           "malformed, expired, or has already been used.")};
}
// This is the only builder with a caller-supplied part: detail is appended after the fixed
// sentence, so internalError(QStringLiteral("No secure random source.")) reads "An internal error
// has occurred. No secure random source."
inline BackendFailure internalError(const QString &detail)
{
    return {QStringLiteral("internal-error"),
            QStringLiteral("An internal error has occurred. ") + detail};
}

} // namespace qv::backend::authfailures
