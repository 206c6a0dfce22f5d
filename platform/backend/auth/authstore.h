#pragma once

#include "abstractaccountstore.h"

#include <QString>
#include <memory>

namespace qv::backend {

class AuthSqlite;

/// The accounts of one data folder: "auth.sqlite" (WAL, shared safely by several processes)
/// with the accounts, their salted scrypt password hashes, the one-time tokens of the mail
/// links (stored as hashes only) and who is signed in on this computer.
///
/// E-mail addresses are compared and kept in lower case, as the service does.
class AuthStore : public AbstractAccountStore
{
public:
    ~AuthStore() override;

    /// Opens or creates the store in dataFolder; nothing and error on failure (a damaged file
    /// is reported, never replaced).
    static std::unique_ptr<AuthStore> open(const QString &dataFolder, QString *error = nullptr);
    static QString fileName() { return QStringLiteral("auth.sqlite"); }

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

private:
    explicit AuthStore(std::unique_ptr<AuthSqlite> db);

    std::unique_ptr<AuthSqlite> m_db;
};

} // namespace qv::backend
