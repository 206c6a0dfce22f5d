/*
 * Each public operation first asks the app's fault switches whether to fail, then works through
 * the account store, and emits currentUserChanged when the signed-in user or what is known of it
 * changes. The constructor starts the mail-link page, gives the store a clock that follows the
 * app's time, and treats a session left from an earlier run as held. m_heldUids holds the uids
 * this instance created or signed in, and sending a verification or deleting requires the uid to
 * be among them. A verification or reset mail is a store token wrapped by ActionMail around the
 * page's URL and handed to the outbox.
 */
#include "authservice.h"

#include "actionmail.h"
#include "authactionserver.h"
#include "authfailures.h"

#include <QLoggingCategory>
#include <backend/core/backendapp.h>

Q_LOGGING_CATEGORY(lcAuth, "quorvel.backend.auth")

namespace qv::backend {

AuthService::AuthService(BackendApp *app, std::unique_ptr<AbstractAccountStore> store)
    : m_app(app)
    , m_store(std::move(store))
    , m_outbox(app->dataFolder())
    , m_server(std::make_unique<AuthActionServer>(this))
{
    // The result is not checked here; a page that failed to start shows as an empty actionUrl(),
    // which sendActionMail turns into an internal error.
    m_server->listen(app->settings().mailLinkPort);
    // A QPointer is captured so that, once the app is gone, the store falls back to the system UTC
    // time instead of calling a deleted app.
    m_store->setClock([app = QPointer<BackendApp>(app)] {
        return app ? app->now() : QDateTime::currentDateTimeUtc();
    });
    if (const auto signedIn = m_store->signedInAccount())
        m_heldUids.insert(signedIn->uid);
}

AuthService::~AuthService() = default;

std::unique_ptr<AuthService>
AuthService::create(BackendApp *app, std::unique_ptr<AbstractAccountStore> store, QString *error)
{
    if (!app || !store) {
        if (error)
            *error = app ? QStringLiteral("The accounts store is not open.")
                         : QStringLiteral("The backend app is not initialised.");
        return nullptr;
    }
    return std::unique_ptr<AuthService>(new AuthService(app, std::move(store)));
}

std::optional<BackendFailure> AuthService::injected(const char *operation, const QString &target)
{
    if (!m_app)
        return std::nullopt;
    // Switch keys are "auth/" plus the operation, e.g. "auth/signIn", and the target is lowercased
    // before the lookup.
    return m_app->faultSwitches().take(QStringLiteral("auth/") + QLatin1String(operation),
                                       target.toLower());
}

Result<AuthAccount> AuthService::createUser(const QString &email, const QString &password,
                                            bool signIn)
{
    if (auto failure = injected("createUser", email))
        return *failure;
    auto account = m_store->createAccount(email, password);
    if (!account)
        return account;
    // Accounts are held even without signIn, so this instance may verify or delete them at once.
    m_heldUids.insert(account.value().uid);
    qCInfo(lcAuth) << "created account" << account.value().uid;
    // The app hears of the account before any sign-in is stored; if setSignedIn then fails, the
    // account stays created while a failure is returned.
    if (m_app)
        emit m_app->accountCreated(account.value().uid, account.value().email);
    if (signIn) {
        if (auto stored = m_store->setSignedIn(account.value().uid); !stored)
            return stored.failure();
        emit currentUserChanged();
    }
    return account;
}

Result<AuthAccount> AuthService::signIn(const QString &email, const QString &password)
{
    if (auto failure = injected("signIn", email))
        return *failure;
    auto account = m_store->checkPassword(email, password);
    if (!account)
        return account;
    // The session is written before the uid is held and the signal sent, so a storage failure
    // leaves the in-memory state unchanged.
    if (auto stored = m_store->setSignedIn(account.value().uid); !stored)
        return stored.failure();
    m_heldUids.insert(account.value().uid);
    emit currentUserChanged();
    return account;
}

std::optional<AuthAccount> AuthService::currentUser() const
{
    return m_store->signedInAccount();
}

Result<std::optional<AuthAccount>> AuthService::reload()
{
    const auto current = m_store->signedInAccount();
    if (auto failure = injected("reload", current ? current->email : QString()))
        return *failure;
    // Reads only the session, like currentUser(), but also announces a change so listeners read
    // afresh.
    emit currentUserChanged();
    return current;
}

Result<void> AuthService::sendEmailVerification(const QString &uid)
{
    const auto account = m_store->account(uid);
    if (auto failure = injected("sendEmailVerification", account ? account->email : QString()))
        return *failure;
    if (!account)
        return authfailures::userNotFound();
    // An account that exists but was not created or signed in here, e.g. one made by another
    // process, gets requiresRecentLogin.
    if (!m_heldUids.contains(uid))
        return authfailures::requiresRecentLogin();
    return sendActionMail(*account, AbstractAccountStore::TokenKind::VerifyEmail);
}

Result<void> AuthService::sendPasswordResetEmail(const QString &email)
{
    if (auto failure = injected("sendPasswordResetEmail", email))
        return *failure;
    // Checked first, so a malformed address gives invalidEmail rather than userNotFound.
    if (!AbstractAccountStore::isWellFormedEmail(email))
        return authfailures::invalidEmail();
    const auto account = m_store->accountByEmail(email);
    if (!account)
        return authfailures::userNotFound();
    return sendActionMail(*account, AbstractAccountStore::TokenKind::ResetPassword);
}

Result<void> AuthService::updatePassword(const QString &newPassword)
{
    const auto current = m_store->signedInAccount();
    if (auto failure = injected("updatePassword", current ? current->email : QString()))
        return *failure;
    if (!current)
        return authfailures::noCurrentUser();
    // No held-uid check applies here; the length rule is enforced by setPassword.
    return m_store->setPassword(current->uid, newPassword);
}

Result<void> AuthService::deleteUser(const QString &uid)
{
    const auto account = m_store->account(uid);
    if (auto failure = injected("deleteUser", account ? account->email : QString()))
        return *failure;
    if (!account)
        return authfailures::userNotFound();
    if (!m_heldUids.contains(uid))
        return authfailures::requiresRecentLogin();
    // Read before deleting, because the cascade removes the session row with the account, after
    // which the deleted user could no longer be recognised as current.
    const auto current = m_store->signedInAccount();
    if (auto removed = m_store->deleteAccount(uid); !removed)
        return removed;
    m_heldUids.remove(uid);
    qCInfo(lcAuth) << "deleted account" << uid;
    if (current && current->uid == uid)
        emit currentUserChanged();
    return {};
}

Result<void> AuthService::signOut()
{
    const auto current = m_store->signedInAccount();
    if (auto failure = injected("signOut", current ? current->email : QString()))
        return *failure;
    // The current user was read before clearing for the same reason; the signal goes out even when
    // nobody was signed in.
    if (auto cleared = m_store->clearSignedIn(); !cleared)
        return cleared;
    if (current)
        m_heldUids.remove(current->uid);
    emit currentUserChanged();
    return {};
}

Result<AuthAccount> AuthService::applyVerificationCode(const QString &code)
{
    // The token is spent first, so if markVerified then fails the code can no longer be retried.
    auto account = m_store->consumeToken(code, AbstractAccountStore::TokenKind::VerifyEmail);
    if (!account)
        return account;
    if (auto marked = m_store->markVerified(account.value().uid); !marked)
        return marked.failure();
    // The row was read before the update, so the flag is set here to match what is now stored.
    account.value().emailVerified = true;
    const auto current = m_store->signedInAccount();
    if (current && current->uid == account.value().uid)
        emit currentUserChanged();
    return account;
}

Result<AuthAccount> AuthService::checkPasswordResetCode(const QString &code)
{
    // Only peeks, so the code stays valid for the later confirmPasswordReset from the posted form.
    return m_store->peekToken(code, AbstractAccountStore::TokenKind::ResetPassword);
}

Result<void> AuthService::confirmPasswordReset(const QString &code, const QString &newPassword)
{
    const auto account = m_store->peekToken(code, AbstractAccountStore::TokenKind::ResetPassword);
    if (!account)
        return account.failure();
    // Checked before the code is used up, so a too short password can be corrected.
    if (newPassword.size() < AbstractAccountStore::minimumPasswordLength)
        return authfailures::weakPassword();
    // If another request consumed the token between the peek and here, consumeToken reports
    // invalidActionCode and no password is set.
    const auto consumed =
        m_store->consumeToken(code, AbstractAccountStore::TokenKind::ResetPassword);
    if (!consumed)
        return consumed.failure();
    return m_store->setPassword(consumed.value().uid, newPassword);
}

QUrl AuthService::actionUrl() const
{
    return m_server->actionUrl();
}

QString AuthService::sender() const
{
    QString domain = m_app ? m_app->settings().clientOptions.authDomain : QString();
    if (domain.isEmpty() || domain.contains(QLatin1Char('@')) || domain.contains(QLatin1Char(' ')))
        domain = QStringLiteral("quorvel.localhost");
    return QStringLiteral("quorvel <noreply@") + domain + QLatin1Char('>');
}

Result<void> AuthService::sendActionMail(const AuthAccount &account,
                                         AbstractAccountStore::TokenKind kind)
{
    const QUrl link = actionUrl();
    // Checked before a token is issued, so no token is stored for a mail that could not link
    // anywhere.
    if (link.isEmpty())
        return authfailures::internalError(QStringLiteral("The mail link page is not running."));
    // Verification tokens last 259200 s (3 days), reset tokens 3600 s (1 hour).
    const qint64 lifetime = kind == AbstractAccountStore::TokenKind::VerifyEmail
                                ? verificationLifetimeSeconds
                                : resetLifetimeSeconds;
    const auto token = m_store->issueToken(account.uid, kind, lifetime);
    if (!token)
        return token.failure();
    const bool verify = kind == AbstractAccountStore::TokenKind::VerifyEmail;
    const ActionMail mail = ActionMail::compose(verify ? ActionMail::Kind::VerifyEmail
                                                       : ActionMail::Kind::ResetPassword,
                                                link, token.value(), account.email);
    // If delivery fails, the issued token remains stored until it expires or is pruned.
    const auto delivered = m_outbox.deliver(sender(), account.email, mail.subject, mail.body);
    if (!delivered)
        return delivered.failure();
    qCInfo(lcAuth) << (verify ? "verification" : "password reset") << "mail for" << account.uid
                   << "in the outbox";
    return {};
}

} // namespace qv::backend
