#pragma once

#include "authaccount.h"

#include <QString>
#include <backend/core/result.h>

namespace qv::backend {

/// What the links of verification and password-reset mails do, for the page that they open.
class MailLinkActions
{
public:
    virtual ~MailLinkActions() = default;

    /// Verifies the address of the code's account and uses the code up.
    virtual Result<AuthAccount> applyVerificationCode(const QString &code) = 0;
    /// The account of a valid reset code, without using it up.
    virtual Result<AuthAccount> checkPasswordResetCode(const QString &code) = 0;
    /// Sets the new password and uses the code up; a too short password keeps the code.
    virtual Result<void> confirmPasswordReset(const QString &code, const QString &newPassword) = 0;
};

} // namespace qv::backend
