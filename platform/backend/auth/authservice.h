#pragma once

#include "abstractaccountstore.h"
#include "authaccount.h"
#include "maillinkactions.h"
#include "mailoutbox.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <backend/core/result.h>
#include <memory>
#include <optional>

namespace qv::backend {

class AuthActionServer;
class BackendApp;

/// The embedded authentication service of one backend app: accounts, who is signed in, the
/// verification and reset mails and the page their links open.
///
/// Every operation answers at once. Operations on a given user (send verification, delete)
/// need that user to be signed in here or created by this service, as the service's own user
/// objects do. The test switches of the app ("auth/<operation>", target = e-mail address)
/// make chosen operations fail.
class AuthService : public QObject, public MailLinkActions
{
    Q_OBJECT
public:
    ~AuthService() override;

    /// The service of app over store (see StoreFactory::accounts()); nullptr and error when
    /// either is missing.
    static std::unique_ptr<AuthService>
    create(BackendApp *app, std::unique_ptr<AbstractAccountStore> store, QString *error = nullptr);

    /// Creates the account; signIn makes it the signed-in user, as account creation does.
    Result<AuthAccount> createUser(const QString &email, const QString &password, bool signIn);
    Result<AuthAccount> signIn(const QString &email, const QString &password);
    std::optional<AuthAccount> currentUser() const;
    /// The current user read afresh (a verification done elsewhere shows here).
    Result<std::optional<AuthAccount>> reload();
    Result<void> sendEmailVerification(const QString &uid);
    Result<void> sendPasswordResetEmail(const QString &email);
    /// Changes the signed-in user's password.
    Result<void> updatePassword(const QString &newPassword);
    Result<void> deleteUser(const QString &uid);
    Result<void> signOut();

    /// What the mail links do.
    Result<AuthAccount> applyVerificationCode(const QString &code) override;
    Result<AuthAccount> checkPasswordResetCode(const QString &code) override;
    Result<void> confirmPasswordReset(const QString &code, const QString &newPassword) override;

    /// The page the mail links open; empty when it could not be started.
    QUrl actionUrl() const;
    AbstractAccountStore &store() { return *m_store; }
    MailOutbox outbox() const { return m_outbox; }

    static constexpr qint64 verificationLifetimeSeconds = 3 * 24 * 3600;
    static constexpr qint64 resetLifetimeSeconds = 3600;

signals:
    /// The signed-in user, or what is known of it, changed.
    void currentUserChanged();

private:
    AuthService(BackendApp *app, std::unique_ptr<AbstractAccountStore> store);
    std::optional<BackendFailure> injected(const char *operation, const QString &target = {});
    Result<void> sendActionMail(const AuthAccount &account, AbstractAccountStore::TokenKind kind);
    QString sender() const;

    QPointer<BackendApp> m_app;
    std::unique_ptr<AbstractAccountStore> m_store;
    MailOutbox m_outbox;
    std::unique_ptr<AuthActionServer> m_server;
    QSet<QString> m_heldUids;
};

} // namespace qv::backend
