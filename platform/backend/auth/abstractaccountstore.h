#pragma once

#include "authaccount.h"

#include <QDateTime>
#include <QString>
#include <backend/core/result.h>
#include <functional>
#include <optional>

namespace qv::backend {

/// The e-mail and password accounts as every kind of store keeps them: the accounts with salted
/// scrypt password hashes, the one-time tokens of the mail links (stored as hashes only) and
/// the account signed in by this store's holder.
///
/// E-mail addresses are compared and kept in lower case, as the service does. Every call
/// blocks until done and is made on one thread at a time. Failures carry the service's codes:
/// "invalid-email", "weak-password", "email-already-in-use", "user-not-found",
/// "wrong-password", "invalid-action-code", and "internal-error" when the store itself fails
/// (a lookup that returns an optional gives nothing then). A failed call changes nothing.
class AbstractAccountStore
{
public:
    enum class TokenKind
    {
        VerifyEmail,
        ResetPassword
    };
    using Clock = std::function<QDateTime()>;

    virtual ~AbstractAccountStore();

    /// Checks address and password as the service does and creates the account.
    virtual Result<AuthAccount> createAccount(const QString &email, const QString &password) = 0;
    /// What signing in checks: an account with its stored password hash.
    struct Credential
    {
        AuthAccount account;
        QString passwordHash;
    };

    /// The account when password is its password.
    Result<AuthAccount> checkPassword(const QString &email, const QString &password);
    /// The account of email with its stored password hash, so that the slow check of the
    /// password (passwordMatches()) can run on another thread; "invalid-email" or
    /// "user-not-found".
    virtual Result<Credential> credential(const QString &email) const = 0;
    /// Whether password is the one passwordHash was made from; safe on any thread.
    static bool passwordMatches(const QString &password, const QString &passwordHash);
    virtual std::optional<AuthAccount> account(const QString &uid) const = 0;
    virtual std::optional<AuthAccount> accountByEmail(const QString &email) const = 0;
    /// Replaces the password's hash; "weak-password" or "user-not-found".
    virtual Result<void> setPassword(const QString &uid, const QString &newPassword) = 0;
    /// Marks the address verified; "user-not-found".
    virtual Result<void> markVerified(const QString &uid) = 0;
    /// Removes the account with its tokens and sessions, and signs it out when it is signed in.
    virtual Result<void> deleteAccount(const QString &uid) = 0;

    /// A new unguessable one-time token for uid, valid for lifetimeSeconds.
    virtual Result<QString> issueToken(const QString &uid, TokenKind kind,
                                       qint64 lifetimeSeconds) = 0;
    /// The account a valid token belongs to, without using it up; "invalid-action-code".
    virtual Result<AuthAccount> peekToken(const QString &token, TokenKind kind) const = 0;
    /// Uses the token up (with every other token of that kind for the account); of two callers
    /// racing for one token only one succeeds.
    virtual Result<AuthAccount> consumeToken(const QString &token, TokenKind kind) = 0;

    /// The account signed in by this store's holder (on the embedded kind: on this computer),
    /// if any; it stays signed in across restarts.
    virtual std::optional<AuthAccount> signedInAccount() const = 0;
    virtual Result<void> setSignedIn(const QString &uid) = 0;
    virtual Result<void> clearSignedIn() = 0;

    /// For tests: the time the tokens' lifetimes are measured against.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    static bool isWellFormedEmail(const QString &email);
    static constexpr int minimumPasswordLength = 6;

protected:
    AbstractAccountStore() = default;

    static QString normalizedEmail(const QString &email);
    /// A new account id (28 characters of A-Z, a-z, 0-9); empty without a secure random source.
    static QString newUid();
    /// A new token of 32 secure random bytes in unpadded base64url; empty without a source.
    static QString newToken();
    /// What is stored of a token: its SHA-256 in hex.
    static QString tokenHash(const QString &token);
    static QString kindName(TokenKind kind);
    /// The present time of the clock, in seconds since the epoch.
    qint64 now() const;

private:
    Clock m_clock;
};

} // namespace qv::backend
