#pragma once

#include "authaccount.h"

#include <QDateTime>
#include <QString>
#include <backend/core/result.h>
#include <functional>
#include <memory>
#include <optional>

namespace qv::backend {

class AuthSqlite;

/// The accounts of one data folder: "auth.sqlite" (WAL, shared safely by several processes)
/// with the accounts, their salted scrypt password hashes, the one-time tokens of the mail
/// links (stored as hashes only) and who is signed in on this computer.
///
/// E-mail addresses are compared and kept in lower case, as the service does.
class AuthStore
{
public:
    enum class TokenKind
    {
        VerifyEmail,
        ResetPassword
    };
    using Clock = std::function<QDateTime()>;

    ~AuthStore();

    /// Opens or creates the store in dataFolder; nothing and error on failure (a damaged file
    /// is reported, never replaced).
    static std::unique_ptr<AuthStore> open(const QString &dataFolder, QString *error = nullptr);
    static QString fileName() { return QStringLiteral("auth.sqlite"); }

    /// Checks address and password as the service does and creates the account.
    Result<AuthAccount> createAccount(const QString &email, const QString &password);
    /// The account when password is its password.
    Result<AuthAccount> checkPassword(const QString &email, const QString &password);
    std::optional<AuthAccount> account(const QString &uid) const;
    std::optional<AuthAccount> accountByEmail(const QString &email) const;
    Result<void> setPassword(const QString &uid, const QString &newPassword);
    Result<void> markVerified(const QString &uid);
    /// Removes the account with its tokens, and signs it out when it is signed in.
    Result<void> deleteAccount(const QString &uid);

    /// A new unguessable one-time token for uid, valid for lifetimeSeconds.
    Result<QString> issueToken(const QString &uid, TokenKind kind, qint64 lifetimeSeconds);
    /// The account a valid token belongs to, without using it up.
    Result<AuthAccount> peekToken(const QString &token, TokenKind kind) const;
    /// Uses the token up (with every other token of that kind for the account).
    Result<AuthAccount> consumeToken(const QString &token, TokenKind kind);

    /// The account signed in on this computer, if any.
    std::optional<AuthAccount> signedInAccount() const;
    Result<void> setSignedIn(const QString &uid);
    Result<void> clearSignedIn();

    /// For tests: the time the tokens' lifetimes are measured against.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    static bool isWellFormedEmail(const QString &email);
    static constexpr int minimumPasswordLength = 6;

private:
    explicit AuthStore(std::unique_ptr<AuthSqlite> db);
    static QString normalizedEmail(const QString &email);
    static QString newUid();
    qint64 now() const;

    std::unique_ptr<AuthSqlite> m_db;
    Clock m_clock;
};

} // namespace qv::backend
