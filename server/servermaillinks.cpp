/*
 * Carries out mail-link actions against the account store. Verification consumes its code and
 * marks the account verified. A password reset is checked without using up its code, then
 * confirmed by consuming the code, setting the password and closing every session of the account.
 */
#include "servermaillinks.h"

#include "servercontext.h"

#include <backend/auth/abstractaccountstore.h>
#include <backend/auth/authfailures.h>
#include <backend/database/databaseerror.h>

namespace qv::server {

ServerMailLinks::ServerMailLinks(ServerContext &context)
    : m_context(context)
{}

// The code is consumed before marking, so a verification link works only once.
backend::Result<backend::AuthAccount> ServerMailLinks::applyVerificationCode(const QString &code)
{
    backend::AbstractAccountStore &accounts = *m_context.backend().accounts;
    auto account =
        accounts.consumeToken(code, backend::AbstractAccountStore::TokenKind::VerifyEmail);
    if (!account)
        return account;
    if (auto marked = accounts.markVerified(account.value().uid); !marked)
        return marked.failure();
    // The store's copy was read before marking, so the returned account is updated here to match.
    account.value().emailVerified = true;
    return account;
}

backend::Result<backend::AuthAccount> ServerMailLinks::checkPasswordResetCode(const QString &code)
{
    // Only peeks, so the code stays usable for the confirmation that follows.
    return m_context.backend().accounts->peekToken(
        code, backend::AbstractAccountStore::TokenKind::ResetPassword);
}

backend::Result<void> ServerMailLinks::confirmPasswordReset(const QString &code,
                                                            const QString &newPassword)
{
    backend::AbstractAccountStore &accounts = *m_context.backend().accounts;
    // Peeking first means a weak password is refused without using up the code, so the user can
    // try again with the same link.
    const auto account =
        accounts.peekToken(code, backend::AbstractAccountStore::TokenKind::ResetPassword);
    if (!account)
        return account.failure();
    if (newPassword.size() < backend::AbstractAccountStore::minimumPasswordLength)
        return backend::authfailures::weakPassword();
    const auto consumed =
        accounts.consumeToken(code, backend::AbstractAccountStore::TokenKind::ResetPassword);
    if (!consumed)
        return consumed.failure();
    // The new password is set before sessions are closed, so sessions opened with the old password
    // end too.
    if (auto set = accounts.setPassword(consumed.value().uid, newPassword); !set)
        return set;
    try {
        m_context.sessions().closeAll(consumed.value().uid);
    } catch (const backend::DatabaseError &error) {
        return backend::authfailures::internalError(error.message());
    }
    return {};
}

} // namespace qv::server
