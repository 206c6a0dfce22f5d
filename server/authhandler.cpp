#include "authhandler.h"

#include "accessrules.h"
#include "remotefailure.h"
#include "servercontext.h"

#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentRun>
#include <backend/auth/abstractaccountstore.h>
#include <backend/auth/actionmail.h>
#include <backend/auth/authfailures.h>
#include <backend/auth/authservice.h>
#include <backend/database/abstractdocumentstore.h>
#include <openssl/crypto.h>

namespace qv::server {

namespace {

backend::DatabaseError failed(const backend::BackendFailure &failure)
{
    return {failure.code, failure.message};
}

template<typename T>
T valueOf(backend::Result<T> result)
{
    if (!result)
        throw failed(result.failure());
    return std::move(result.value());
}

void check(const backend::Result<void> &result)
{
    if (!result)
        throw failed(result.failure());
}

QString text(const Value &arguments, const char *key)
{
    return arguments.toMap().value(QLatin1String(key)).toString();
}

backend::DatabaseError tooManyRequests()
{
    return {QStringLiteral("too-many-requests"),
            QStringLiteral("Access to this account has been temporarily disabled due to many "
                           "failed login attempts. You can immediately restore it by resetting "
                           "your password or you can try again later.")};
}

backend::DatabaseError tokenExpired()
{
    return {QStringLiteral("user-token-expired"),
            QStringLiteral("The user's credential is no longer valid. The user must sign in "
                           "again.")};
}

bool sameSecret(const QString &given, const QString &expected)
{
    const QByteArray a = QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    return !expected.isEmpty() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

AuthHandler::AuthHandler(ServerContext &context)
    : m_context(context)
{}

Value AuthHandler::userValue(const backend::AuthAccount &account)
{
    return ValueMap{{QStringLiteral("uid"), account.uid},
                    {QStringLiteral("email"), account.email},
                    {QStringLiteral("emailVerified"), account.emailVerified}};
}

Value AuthHandler::signedIn(ConnectionSession &session, const backend::AuthAccount &account)
{
    session.token = m_context.sessions().open(account.uid, account.email);
    session.principal = Principal::signedIn(account.uid, account.email);
    return ValueMap{{QStringLiteral("user"), userValue(account)},
                    {QStringLiteral("token"), session.token}};
}

Value AuthHandler::finishSignIn(ConnectionSession &session, const PendingSignIn &signIn,
                                bool matched)
{
    SignInThrottle &throttle = m_context.throttle();
    if (!matched) {
        throttle.recordFailure(signIn.email, session.peerAddress);
        throw failed(backend::authfailures::wrongPassword());
    }
    throttle.recordSuccess(signIn.email);
    return signedIn(session, signIn.account);
}

bool AuthHandler::mayManage(const ConnectionSession &session, const QString &uid) const
{
    if (!session.principal.isSignedIn())
        return false;
    if (uid == session.principal.uid)
        return true;
    const backend::StoredDocument creator =
        m_context.backend().documents->get(AccessRules::creatorPath(uid));
    return creator.exists &&
           creator.data.value(QStringLiteral("creator")).toString() == session.principal.uid;
}

AuthHandler::Answer AuthHandler::sendActionMail(const backend::AuthAccount &account, bool verify)
{
    const QUrl link = m_context.mailLinkUrl();
    if (link.isEmpty())
        throw failed(backend::authfailures::internalError(
            QStringLiteral("The mail link page is not running.")));
    const auto kind = verify ? backend::AbstractAccountStore::TokenKind::VerifyEmail
                             : backend::AbstractAccountStore::TokenKind::ResetPassword;
    const qint64 lifetime = verify ? backend::AuthService::verificationLifetimeSeconds
                                   : backend::AuthService::resetLifetimeSeconds;
    const QString code =
        valueOf(m_context.backend().accounts->issueToken(account.uid, kind, lifetime));
    const backend::ActionMail mail = backend::ActionMail::compose(
        verify ? backend::ActionMail::Kind::VerifyEmail : backend::ActionMail::Kind::ResetPassword,
        link, code, account.email);
    return {Value(), m_context.mailer().send(account.email, mail.subject, mail.body)};
}

AuthHandler::Answer AuthHandler::call(ConnectionSession &session, const QString &method,
                                      const Value &arguments, bool mayWait)
{
    // A mail goes out, and a password check runs, whatever becomes of the call.
    const auto checkMayWait = [mayWait] {
        if (!mayWait)
            throw failures::resourceExhausted(QStringLiteral("Too many calls at once."));
    };
    backend::AbstractAccountStore &accounts = *m_context.backend().accounts;
    backend::AbstractDocumentStore &documents = *m_context.backend().documents;
    const Principal &principal = session.principal;
    if (method == QLatin1String("createUser")) {
        const backend::AuthAccount account =
            valueOf(accounts.createAccount(text(arguments, "email"), text(arguments, "password")));
        m_context.accountsTrigger().accountCreated(account.uid, account.email);
        if (arguments.toMap().value(QStringLiteral("signIn")).toBool())
            return {signedIn(session, account), std::nullopt};
        // A member creating a guest's account may write the guest's first record.
        if (principal.isSignedIn())
            documents.set(AccessRules::creatorPath(account.uid),
                          ValueMap{{QStringLiteral("creator"), principal.uid}});
        return {ValueMap{{QStringLiteral("user"), userValue(account)}}, std::nullopt};
    }
    if (method == QLatin1String("signIn")) {
        checkMayWait();
        const QString email = text(arguments, "email");
        SignInThrottle &throttle = m_context.throttle();
        if (!throttle.allows(email, session.peerAddress))
            throw tooManyRequests();
        const auto credential = accounts.credential(email);
        if (!credential) {
            throttle.recordFailure(email, session.peerAddress);
            throw failed(credential.failure());
        }
        // The check is slow by design; meanwhile the process serves everybody else.
        const QString password = text(arguments, "password");
        const QString hash = credential.value().passwordHash;
        QFuture<bool> check = QtConcurrent::run(&m_context.passwordChecks(), [password, hash] {
            return backend::AbstractAccountStore::passwordMatches(password, hash);
        });
        return {Value(), std::nullopt,
                PendingSignIn{std::move(check), credential.value().account, email}};
    }
    if (method == QLatin1String("resume")) {
        const std::optional<Principal> resumed =
            m_context.sessions().resume(arguments.toMap().value(QStringLiteral("token")).toBytes());
        const auto account = resumed ? accounts.account(resumed->uid) : std::nullopt;
        if (!account)
            throw tokenExpired();
        session.token = arguments.toMap().value(QStringLiteral("token")).toBytes();
        session.principal = Principal::signedIn(account->uid, account->email);
        return {ValueMap{{QStringLiteral("user"), userValue(*account)}}, std::nullopt};
    }
    if (method == QLatin1String("signInService")) {
        if (!m_context.throttle().allows(QString(), session.peerAddress))
            throw tooManyRequests();
        if (!sameSecret(text(arguments, "credential"), m_context.settings().serviceCredential)) {
            m_context.throttle().recordFailure(QStringLiteral("service"), session.peerAddress);
            throw failures::permissionDenied();
        }
        session.clear();
        session.principal = Principal::paymentService();
        return {};
    }
    if (method == QLatin1String("currentUser") || method == QLatin1String("reload")) {
        if (!principal.isSignedIn())
            return {};
        const auto account = accounts.account(principal.uid);
        // The account store tells a failure as a missing account, which the client would take
        // for a sign-out; a deleted account has no session left.
        if (!account && m_context.sessions().resume(session.token))
            throw backend::DatabaseError(
                QStringLiteral("unavailable"),
                QStringLiteral("The account cannot be read at the moment."));
        return {account ? userValue(*account) : Value(), std::nullopt};
    }
    if (method == QLatin1String("sendEmailVerification")) {
        checkMayWait();
        const auto account = accounts.account(text(arguments, "uid"));
        if (!account)
            throw failed(backend::authfailures::userNotFound());
        if (!mayManage(session, account->uid))
            throw failed(backend::authfailures::requiresRecentLogin());
        return sendActionMail(*account, true);
    }
    if (method == QLatin1String("sendPasswordResetEmail")) {
        checkMayWait();
        const QString email = text(arguments, "email");
        if (!backend::AbstractAccountStore::isWellFormedEmail(email))
            throw failed(backend::authfailures::invalidEmail());
        const auto account = accounts.accountByEmail(email);
        if (!account)
            throw failed(backend::authfailures::userNotFound());
        return sendActionMail(*account, false);
    }
    if (method == QLatin1String("updatePassword")) {
        if (!principal.isSignedIn())
            throw failed(backend::authfailures::noCurrentUser());
        const QString uid = principal.uid;
        check(accounts.setPassword(uid, text(arguments, "password")));
        // Every other session of the account ends; this connection stays signed in.
        m_context.sessions().closeAll(uid);
        const auto account = accounts.account(uid);
        if (!account)
            throw failed(backend::authfailures::userNotFound());
        return {signedIn(session, *account), std::nullopt};
    }
    if (method == QLatin1String("deleteUser")) {
        const QString uid = text(arguments, "uid");
        if (!accounts.account(uid))
            throw failed(backend::authfailures::userNotFound());
        if (!mayManage(session, uid))
            throw failed(backend::authfailures::requiresRecentLogin());
        check(accounts.deleteAccount(uid));
        m_context.sessions().closeAll(uid);
        documents.remove(AccessRules::creatorPath(uid));
        if (uid == principal.uid)
            session.clear();
        return {};
    }
    if (method == QLatin1String("signOut")) {
        m_context.sessions().close(session.token);
        session.clear();
        return {};
    }
    throw failures::unimplemented(
        QStringLiteral("Authentication has no method \"%1\".").arg(method));
}

} // namespace qv::server
