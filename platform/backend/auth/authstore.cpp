/*
 * Keeps accounts, one-time action tokens and a single signed-in session in a SQLite file through
 * AuthSqlite. open() creates the folder, refuses a store marked as emptied, limits a newly created
 * file to its owner and applies the schema. Addresses are stored and looked up in normalised form,
 * passwords only as PasswordHasher hashes and tokens only as tokenHash values, the plain token
 * being returned just once. Deleting an account takes its tokens and session row with it through
 * the foreign keys the connection enables.
 */
#include "authstore.h"

#include "authfailures.h"
#include "authsqlite.h"
#include "passwordhasher.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <backend/core/storemarker.h>
#include <openssl/rand.h>

namespace qv::backend {

namespace {

// CHECK (slot = 0) limits session to one row, so at most one account is signed in; email UNIQUE
// lets the database itself refuse a second account for an address.
const char schema[] = R"(
CREATE TABLE IF NOT EXISTS accounts (
    uid TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS action_tokens (
    token_hash TEXT PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS session (
    slot INTEGER PRIMARY KEY CHECK (slot = 0),
    uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE
);
)";

BackendFailure storageFailure(const AuthSqlite &db)
{
    return authfailures::internalError(db.lastError());
}

// Expects the columns uid, email, email_verified in that order, which every SELECT here follows;
// credential adds password_hash as a fourth column.
AuthAccount accountFromRow(const AuthSqlite::Row &row)
{
    return {row[0].toString(), row[1].toString(), row[2].toLongLong() != 0};
}

} // namespace

AuthStore::AuthStore(std::unique_ptr<AuthSqlite> db)
    : m_db(std::move(db))
{}

AuthStore::~AuthStore() = default;

std::unique_ptr<AuthStore> AuthStore::open(const QString &dataFolder, QString *error)
{
    if (!QDir().mkpath(dataFolder)) {
        if (error)
            *error = QStringLiteral("Cannot create the data folder %1.").arg(dataFolder);
        return nullptr;
    }
    const QString path = QDir(dataFolder).filePath(fileName());
    if (StoreMarker::isEmptiedStore(path)) {
        if (error)
            *error = StoreMarker::emptiedMessage(path);
        return nullptr;
    }
    // Noted before opening, which creates the file, so only a newly made file gets owner-only
    // permissions.
    const bool existed = QFile::exists(path);
    auto db = AuthSqlite::open(path, error);
    if (!db)
        return nullptr;
    if (!existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser);
    // IF NOT EXISTS leaves the tables of an existing file untouched.
    if (!db->execScript(schema)) {
        if (error)
            *error = QStringLiteral("Cannot prepare %1: %2").arg(path, db->lastError());
        return nullptr;
    }
    // The marker is written only once the schema has been applied.
    StoreMarker::mark(path);
    return std::unique_ptr<AuthStore>(new AuthStore(std::move(db)));
}

Result<AuthAccount> AuthStore::createAccount(const QString &email, const QString &password)
{
    // Checks run in order: malformed address, short password, duplicate; e.g. "x" with password
    // "1" gives invalidEmail.
    if (!isWellFormedEmail(email))
        return authfailures::invalidEmail();
    if (password.size() < minimumPasswordLength)
        return authfailures::weakPassword();
    const QString normalized = normalizedEmail(email);
    if (accountByEmail(normalized))
        return authfailures::emailAlreadyInUse();
    const QString hash = PasswordHasher::hash(password);
    const QString uid = newUid();
    // An empty hash or uid signals a failed random source, and no row is written.
    if (hash.isEmpty() || uid.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    if (!m_db->exec("INSERT INTO accounts (uid, email, password_hash, email_verified, "
                    "created_at) VALUES (?, ?, ?, 0, ?)",
                    {uid, normalized, hash, now()})) {
        // Another process may have taken the address in the meantime.
        if (accountByEmail(normalized))
            return authfailures::emailAlreadyInUse();
        return storageFailure(*m_db);
    }
    return AuthAccount{uid, normalized, false};
}

Result<AbstractAccountStore::Credential> AuthStore::credential(const QString &email) const
{
    if (!isWellFormedEmail(email))
        return authfailures::invalidEmail();
    const auto rows = m_db->query("SELECT uid, email, email_verified, password_hash FROM accounts "
                                  "WHERE email = ?",
                                  {normalizedEmail(email)});
    if (!rows)
        return storageFailure(*m_db);
    if (rows->empty())
        return authfailures::userNotFound();
    // The stored hash is returned beside the account so the password can be checked against it.
    return Credential{accountFromRow(rows->front()), rows->front()[3].toString()};
}

std::optional<AuthAccount> AuthStore::account(const QString &uid) const
{
    const auto rows =
        m_db->query("SELECT uid, email, email_verified FROM accounts WHERE uid = ?", {uid});
    // A storage error and a missing row both come out as nullopt.
    if (!rows || rows->empty())
        return std::nullopt;
    return accountFromRow(rows->front());
}

std::optional<AuthAccount> AuthStore::accountByEmail(const QString &email) const
{
    const auto rows = m_db->query("SELECT uid, email, email_verified FROM accounts WHERE email = ?",
                                  {normalizedEmail(email)});
    if (!rows || rows->empty())
        return std::nullopt;
    return accountFromRow(rows->front());
}

Result<void> AuthStore::setPassword(const QString &uid, const QString &newPassword)
{
    if (newPassword.size() < minimumPasswordLength)
        return authfailures::weakPassword();
    const QString hash = PasswordHasher::hash(newPassword);
    if (hash.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    if (!m_db->exec("UPDATE accounts SET password_hash = ? WHERE uid = ?", {hash, uid}))
        return storageFailure(*m_db);
    // A successful UPDATE that changed nothing means no account has that uid.
    if (m_db->changes() == 0)
        return authfailures::userNotFound();
    return {};
}

Result<void> AuthStore::markVerified(const QString &uid)
{
    if (!m_db->exec("UPDATE accounts SET email_verified = 1 WHERE uid = ?", {uid}))
        return storageFailure(*m_db);
    if (m_db->changes() == 0)
        return authfailures::userNotFound();
    return {};
}

Result<void> AuthStore::deleteAccount(const QString &uid)
{
    // Tokens and the sign-in go with the account (ON DELETE CASCADE).
    if (!m_db->exec("DELETE FROM accounts WHERE uid = ?", {uid}))
        return storageFailure(*m_db);
    if (m_db->changes() == 0)
        return authfailures::userNotFound();
    return {};
}

Result<QString> AuthStore::issueToken(const QString &uid, TokenKind kind, qint64 lifetimeSeconds)
{
    const QString token = newToken();
    if (token.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    const qint64 current = now();
    // Expired tokens of all accounts are pruned on each issue; the result is not checked, so a
    // failed prune does not stop the new token.
    m_db->exec("DELETE FROM action_tokens WHERE expires_at <= ?", {current});
    // Only the hash is stored, and the expiry is now plus the lifetime, e.g. 1000 + 3600 = 4600;
    // since peekToken requires expires_at > now, the token stops working at 4600.
    if (!m_db->exec("INSERT INTO action_tokens (token_hash, uid, kind, expires_at) "
                    "VALUES (?, ?, ?, ?)",
                    {tokenHash(token), uid, kindName(kind), current + lifetimeSeconds}))
        return storageFailure(*m_db);
    return token;
}

Result<AuthAccount> AuthStore::peekToken(const QString &token, TokenKind kind) const
{
    // The token must match in hash, kind and expiry, so a verification code presented as a reset
    // code gives invalidActionCode; the JOIN also drops tokens whose account is gone.
    const auto rows = m_db->query("SELECT a.uid, a.email, a.email_verified FROM action_tokens t "
                                  "JOIN accounts a ON a.uid = t.uid "
                                  "WHERE t.token_hash = ? AND t.kind = ? AND t.expires_at > ?",
                                  {tokenHash(token), kindName(kind), now()});
    if (!rows)
        return storageFailure(*m_db);
    if (rows->empty())
        return authfailures::invalidActionCode();
    return accountFromRow(rows->front());
}

Result<AuthAccount> AuthStore::consumeToken(const QString &token, TokenKind kind)
{
    auto account = peekToken(token, kind);
    if (!account)
        return account;
    // Removes every token of this kind for the account, not just the one presented, so links in
    // earlier mails of the same kind stop working too.
    if (!m_db->exec("DELETE FROM action_tokens WHERE uid = ? AND kind = ?",
                    {account.value().uid, kindName(kind)}))
        return storageFailure(*m_db);
    // Two pages racing for one token: only the one that removed it goes on.
    if (m_db->changes() == 0)
        return authfailures::invalidActionCode();
    return account;
}

std::optional<AuthAccount> AuthStore::signedInAccount() const
{
    const auto rows = m_db->query("SELECT a.uid, a.email, a.email_verified FROM session s "
                                  "JOIN accounts a ON a.uid = s.uid WHERE s.slot = 0");
    if (!rows || rows->empty())
        return std::nullopt;
    return accountFromRow(rows->front());
}

Result<void> AuthStore::setSignedIn(const QString &uid)
{
    // The upsert on the single slot replaces whichever uid was signed in before.
    if (!m_db->exec("INSERT INTO session (slot, uid) VALUES (0, ?) "
                    "ON CONFLICT(slot) DO UPDATE SET uid = excluded.uid",
                    {uid}))
        return storageFailure(*m_db);
    return {};
}

Result<void> AuthStore::clearSignedIn()
{
    if (!m_db->exec("DELETE FROM session"))
        return storageFailure(*m_db);
    return {};
}

} // namespace qv::backend
