#pragma once

#include <backend/auth/maillinkactions.h>

namespace qv::server {

class ServerContext;

/// What the mail links do on a server: verification, and a password reset that also ends every
/// session of the account.
class ServerMailLinks : public backend::MailLinkActions
{
public:
    explicit ServerMailLinks(ServerContext &context);

    backend::Result<backend::AuthAccount> applyVerificationCode(const QString &code) override;
    backend::Result<backend::AuthAccount> checkPasswordResetCode(const QString &code) override;
    backend::Result<void> confirmPasswordReset(const QString &code,
                                               const QString &newPassword) override;

private:
    ServerContext &m_context;
};

} // namespace qv::server
