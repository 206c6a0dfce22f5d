#pragma once

#include <QString>
#include <backend/auth/abstractaccountstore.h>
#include <memory>

namespace qv::backend {

class PostgresConnection;
class PostgresParams;

/// The accounts in PostgreSQL: accounts, one-time mail-link tokens and bearer sessions in
/// their own tables, every token and session stored only as its SHA-256.
///
/// The account signed in by this store's holder is a session whose token the store keeps in
/// sessionFile (readable by the user only), so a restart stays signed in; without a file it
/// lasts as long as the store. A password change ends every other session of the account,
/// on any computer. A lost connection fails the call with "internal-error" naming
/// it, and the next call connects again. Calls as AbstractAccountStore.
class PostgresAccountStore : public AbstractAccountStore
{
public:
    /// Connects and creates or checks the schema; nullptr and error on failure.
    static std::unique_ptr<PostgresAccountStore>
    open(const QString &connectionString, const QString &sessionFile, QString *error = nullptr);
    ~PostgresAccountStore() override;

    Result<AuthAccount> createAccount(const QString &email, const QString &password) override;
    Result<Credential> credential(const QString &email) const override;
    std::optional<AuthAccount> account(const QString &uid) const override;
    std::optional<AuthAccount> accountByEmail(const QString &email) const override;
    Result<void> setPassword(const QString &uid, const QString &newPassword) override;
    Result<void> markVerified(const QString &uid) override;
    Result<void> deleteAccount(const QString &uid) override;

    Result<QString> issueToken(const QString &uid, TokenKind kind, qint64 lifetimeSeconds) override;
    Result<AuthAccount> peekToken(const QString &token, TokenKind kind) const override;
    Result<AuthAccount> consumeToken(const QString &token, TokenKind kind) override;

    std::optional<AuthAccount> signedInAccount() const override;
    Result<void> setSignedIn(const QString &uid) override;
    Result<void> clearSignedIn() override;

    /// A new bearer session for uid: 32 random bytes in base64url, valid for lifetimeSeconds.
    Result<QString> createSession(const QString &uid, qint64 lifetimeSeconds);
    /// The account of a valid session; "invalid-session" for an unknown or expired token.
    Result<AuthAccount> sessionAccount(const QString &token) const;
    /// Ends one session; ending an unknown one succeeds.
    Result<void> revokeSession(const QString &token);
    /// Ends every session of uid (password change, deletion).
    Result<void> revokeSessions(const QString &uid);

    static constexpr qint64 signedInLifetimeSeconds = 365LL * 24 * 3600;

private:
    /// Runs a statement that changes one account; "user-not-found" when it touched none.
    Result<void> changeAccount(const char *name, const char *sql, const PostgresParams &params);
    PostgresAccountStore(std::unique_ptr<PostgresConnection> connection, QString sessionFile);
    QString storedToken() const;
    bool storeToken(const QString &token, QString *error);

    std::unique_ptr<PostgresConnection> m_connection;
    QString m_sessionFile;
    QString m_sessionToken;
};

} // namespace qv::backend
