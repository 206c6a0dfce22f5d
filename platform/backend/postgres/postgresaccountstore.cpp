/*
 * Keeps accounts, single-use action tokens and sessions in PostgreSQL through one
 * PostgresConnection. Every DatabaseError becomes a Result failure, or an empty optional for the
 * plain lookups. Tokens are handed to callers in clear but reach SQL only through tokenHash. The
 * holder's own sign-in is a session whose token lives in m_sessionToken and, when a file name is
 * given, in that file. The file is read once at construction and rewritten by setSignedIn and
 * clearSignedIn. Changes that must touch several tables together are written as one statement with
 * data-modifying WITH clauses.
 */
#include "postgresaccountstore.h"

#include "postgresconnection.h"
#include "postgresschema.h"
#include "postgrestransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <backend/auth/authfailures.h>
#include <backend/auth/passwordhasher.h>
#include <backend/database/databaseerror.h>

namespace qv::backend {

namespace {

BackendFailure storeFailure(const DatabaseError &error)
{
    return authfailures::internalError(error.message());
}

BackendFailure invalidSession()
{
    return {QStringLiteral("invalid-session"),
            QStringLiteral("The session is unknown or has expired. Sign in again.")};
}

AuthAccount accountFrom(const PostgresResult &rows, int row = 0)
{
    // Every query feeding this selects uid, email and email_verified, in that order, as columns 0
    // to 2.
    return {rows.text(row, 0), rows.text(row, 1), rows.integer(row, 2) != 0};
}

std::optional<AuthAccount> firstAccount(const PostgresResult &rows)
{
    if (rows.rows() == 0)
        return std::nullopt;
    return accountFrom(rows);
}

} // namespace

std::unique_ptr<PostgresAccountStore> PostgresAccountStore::open(const QString &connectionString,
                                                                 const QString &sessionFile,
                                                                 QString *error)
{
    // Any DatabaseError from connecting or preparing the schema ends here as nullptr. The message
    // is copied out only when error is given.
    try {
        auto connection = std::make_unique<PostgresConnection>(connectionString);
        PostgresSchema::prepare(*connection);
        return std::unique_ptr<PostgresAccountStore>(
            new PostgresAccountStore(std::move(connection), sessionFile));
    } catch (const DatabaseError &failure) {
        if (error)
            *error = failure.message();
        return nullptr;
    }
}

PostgresAccountStore::PostgresAccountStore(std::unique_ptr<PostgresConnection> connection,
                                           QString sessionFile)
    : m_connection(std::move(connection))
    , m_sessionFile(std::move(sessionFile))
{
    // The token from the file is not checked against the database here. signedInAccount does that
    // on each call, so a stale file just reads as signed out.
    m_sessionToken = storedToken();
}

PostgresAccountStore::~PostgresAccountStore() = default;

Result<AuthAccount> PostgresAccountStore::createAccount(const QString &email,
                                                        const QString &password)
{
    if (!isWellFormedEmail(email))
        return authfailures::invalidEmail();
    if (password.size() < minimumPasswordLength)
        return authfailures::weakPassword();
    const QString normalized = normalizedEmail(email);
    const QString hash = PasswordHasher::hash(password);
    const QString uid = newUid();
    // The code treats an empty hash or uid as a lack of secure random bytes.
    if (hash.isEmpty() || uid.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    try {
        // The unique address decides between two processes creating the same account.
        const PostgresResult inserted = m_connection->run(
            "account_create",
            "INSERT INTO accounts (uid, email, password_hash, email_verified, created_at)"
            " VALUES ($1, $2, $3, false, $4) ON CONFLICT (email) DO NOTHING",
            PostgresParams().text(uid).text(normalized).text(hash).integer(now()));
        // With ON CONFLICT DO NOTHING a duplicate address inserts no row instead of raising an
        // error, so zero affected rows means the address was taken.
        if (inserted.affected() == 0)
            return authfailures::emailAlreadyInUse();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return AuthAccount{uid, normalized, false};
}

Result<AbstractAccountStore::Credential>
PostgresAccountStore::credential(const QString &email) const
{
    if (!isWellFormedEmail(email))
        return authfailures::invalidEmail();
    try {
        const PostgresResult rows = m_connection->run(
            "account_password",
            "SELECT uid, email, email_verified, password_hash FROM accounts WHERE email = $1",
            PostgresParams().text(normalizedEmail(email)));
        if (rows.rows() == 0)
            return authfailures::userNotFound();
        // Column 3 holds the password hash, returned for the caller to check.
        return Credential{accountFrom(rows), rows.text(0, 3)};
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
}

std::optional<AuthAccount> PostgresAccountStore::account(const QString &uid) const
{
    try {
        return firstAccount(m_connection->run(
            "account_by_uid", "SELECT uid, email, email_verified FROM accounts WHERE uid = $1",
            PostgresParams().text(uid)));
    } catch (const DatabaseError &) {
        // A database failure reads the same as an unknown uid here.
        return std::nullopt;
    }
}

std::optional<AuthAccount> PostgresAccountStore::accountByEmail(const QString &email) const
{
    try {
        return firstAccount(m_connection->run(
            "account_by_email", "SELECT uid, email, email_verified FROM accounts WHERE email = $1",
            PostgresParams().text(normalizedEmail(email))));
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}

Result<void> PostgresAccountStore::setPassword(const QString &uid, const QString &newPassword)
{
    if (newPassword.size() < minimumPasswordLength)
        return authfailures::weakPassword();
    const QString hash = PasswordHasher::hash(newPassword);
    if (hash.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    // Whoever knew the old password is signed out everywhere else; the session of the
    // computer that made the change goes on.
    const QString keptSession = m_sessionToken.isEmpty() ? QString() : tokenHash(m_sessionToken);
    try {
        // The ended clause is never referenced, but PostgreSQL runs every data-modifying WITH
        // clause anyway. So the update and the session purge happen in one statement, and count(*)
        // reports whether the uid matched.
        const PostgresResult changed = m_connection->run(
            "account_set_password",
            "WITH changed AS (UPDATE accounts SET password_hash = $2 WHERE uid = $1"
            " RETURNING uid),"
            " ended AS (DELETE FROM sessions WHERE uid IN (SELECT uid FROM changed)"
            " AND token_hash <> $3)"
            " SELECT count(*) FROM changed",
            PostgresParams().text(uid).text(hash).text(keptSession));
        // count(*) always returns one row, so row 0 exists; 0 means no account had that uid and no
        // session was deleted.
        if (changed.integer(0, 0) == 0)
            return authfailures::userNotFound();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

Result<void> PostgresAccountStore::markVerified(const QString &uid)
{
    // Marking an account that is already verified still counts one affected row, so only an
    // unknown uid fails.
    return changeAccount("account_verify",
                         "UPDATE accounts SET email_verified = true WHERE uid = $1",
                         PostgresParams().text(uid));
}

Result<void> PostgresAccountStore::deleteAccount(const QString &uid)
{
    // Tokens and sessions go with the account (ON DELETE CASCADE).
    return changeAccount("account_delete", "DELETE FROM accounts WHERE uid = $1",
                         PostgresParams().text(uid));
}

Result<void> PostgresAccountStore::changeAccount(const char *name, const char *sql,
                                                 const PostgresParams &params)
{
    try {
        if (m_connection->run(name, sql, params).affected() == 0)
            return authfailures::userNotFound();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

Result<QString> PostgresAccountStore::issueToken(const QString &uid, TokenKind kind,
                                                 qint64 lifetimeSeconds)
{
    const QString token = newToken();
    if (token.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    const qint64 current = now();
    try {
        // Expired tokens of every account are purged first, so the table does not keep growing
        // with unused links.
        m_connection->run("token_expire", "DELETE FROM action_tokens WHERE expires_at <= $1",
                          PostgresParams().integer(current));
        // Only the hash is stored, with expiry current + lifetimeSeconds. Issued at 1000 with a
        // lifetime of 3600, a token stores 4600, and peekToken accepts it while now() is below
        // 4600.
        m_connection->run("token_issue",
                          "INSERT INTO action_tokens (token_hash, uid, kind, expires_at)"
                          " VALUES ($1, $2, $3, $4)",
                          PostgresParams()
                              .text(tokenHash(token))
                              .text(uid)
                              .text(kindName(kind))
                              .integer(current + lifetimeSeconds));
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return token;
}

Result<AuthAccount> PostgresAccountStore::peekToken(const QString &token, TokenKind kind) const
{
    try {
        const PostgresResult rows = m_connection->run(
            "token_peek",
            "SELECT a.uid, a.email, a.email_verified FROM action_tokens t"
            " JOIN accounts a ON a.uid = t.uid"
            " WHERE t.token_hash = $1 AND t.kind = $2 AND t.expires_at > $3",
            PostgresParams().text(tokenHash(token)).text(kindName(kind)).integer(now()));
        // An unknown, expired or other-kind token, or one whose account was deleted, finds no row
        // through the join.
        if (rows.rows() == 0)
            return authfailures::invalidActionCode();
        return accountFrom(rows);
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
}

Result<AuthAccount> PostgresAccountStore::consumeToken(const QString &token, TokenKind kind)
{
    // Peeking first supplies the account to return; the delete below only decides whether this
    // caller wins the token.
    auto account = peekToken(token, kind);
    if (!account)
        return account;
    try {
        // Two pages racing for one token: only the one that removed it goes on.
        const PostgresResult used = m_connection->run(
            "token_consume",
            "WITH used AS (DELETE FROM action_tokens"
            " WHERE token_hash = $1 AND kind = $2 AND expires_at > $3 RETURNING uid),"
            " others AS (DELETE FROM action_tokens WHERE uid IN (SELECT uid FROM used)"
            " AND kind = $2 AND token_hash <> $1)"
            " SELECT count(*) FROM used",
            PostgresParams().text(tokenHash(token)).text(kindName(kind)).integer(now()));
        // A zero count means the token expired or was consumed between the peek and this delete.
        if (used.integer(0, 0) == 0)
            return authfailures::invalidActionCode();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return account;
}

std::optional<AuthAccount> PostgresAccountStore::signedInAccount() const
{
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    // Each call asks the database, so a session that was revoked or has expired shows as signed
    // out, even though the token stays in memory and in the file.
    const auto account = sessionAccount(m_sessionToken);
    if (!account)
        return std::nullopt;
    return account.value();
}

Result<void> PostgresAccountStore::setSignedIn(const QString &uid)
{
    // The new session is created and written to the file before the old one is revoked, so a
    // failure at an early step leaves the previous sign-in as it was.
    auto token = createSession(uid, signedInLifetimeSeconds);
    if (!token)
        return token.failure();
    QString error;
    if (!storeToken(token.value(), &error)) {
        // A session the file could not record is removed again, so that it is not left valid with
        // no holder.
        revokeSession(token.value());
        return authfailures::internalError(error);
    }
    if (!m_sessionToken.isEmpty())
        revokeSession(m_sessionToken);
    m_sessionToken = token.value();
    return {};
}

Result<void> PostgresAccountStore::clearSignedIn()
{
    if (m_sessionToken.isEmpty())
        return {};
    QString error;
    // The file goes first. If it cannot be removed, the method fails with the session still in
    // memory and still valid.
    if (!storeToken({}, &error))
        return authfailures::internalError(error);
    // std::exchange empties m_sessionToken before revocation, so the store reads as signed out
    // even if revoking fails.
    const QString token = std::exchange(m_sessionToken, {});
    return revokeSession(token);
}

Result<QString> PostgresAccountStore::createSession(const QString &uid, qint64 lifetimeSeconds)
{
    const QString token = newToken();
    if (token.isEmpty())
        return authfailures::internalError(QStringLiteral("No secure random source."));
    // One current value serves for both created_at and expires_at. From setSignedIn the lifetime
    // is 365 * 24 * 3600 = 31536000 seconds past it.
    const qint64 current = now();
    try {
        // INSERT ... SELECT from accounts adds a row only when the uid exists, so zero affected
        // rows means no such account, without a separate lookup.
        const PostgresResult inserted =
            m_connection->run("session_create",
                              "INSERT INTO sessions (token_hash, uid, created_at, expires_at)"
                              " SELECT $1, uid, $3, $4 FROM accounts WHERE uid = $2",
                              PostgresParams()
                                  .text(tokenHash(token))
                                  .text(uid)
                                  .integer(current)
                                  .integer(current + lifetimeSeconds));
        if (inserted.affected() == 0)
            return authfailures::userNotFound();
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return token;
}

Result<AuthAccount> PostgresAccountStore::sessionAccount(const QString &token) const
{
    try {
        const PostgresResult rows = m_connection->run(
            "session_account",
            "SELECT a.uid, a.email, a.email_verified FROM sessions s"
            " JOIN accounts a ON a.uid = s.uid WHERE s.token_hash = $1 AND s.expires_at > $2",
            PostgresParams().text(tokenHash(token)).integer(now()));
        if (rows.rows() == 0)
            return invalidSession();
        return accountFrom(rows);
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
}

Result<void> PostgresAccountStore::revokeSession(const QString &token)
{
    try {
        m_connection->run("session_revoke", "DELETE FROM sessions WHERE token_hash = $1",
                          PostgresParams().text(tokenHash(token)));
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

Result<void> PostgresAccountStore::revokeSessions(const QString &uid)
{
    try {
        m_connection->run("session_revoke_all", "DELETE FROM sessions WHERE uid = $1",
                          PostgresParams().text(uid));
    } catch (const DatabaseError &error) {
        return storeFailure(error);
    }
    return {};
}

QString PostgresAccountStore::storedToken() const
{
    if (m_sessionFile.isEmpty())
        return {};
    QFile file(m_sessionFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are read and surrounding whitespace is trimmed, so a trailing newline does
    // not spoil the token. A missing or unreadable file reads as signed out.
    return QString::fromLatin1(file.read(256)).trimmed();
}

bool PostgresAccountStore::storeToken(const QString &token, QString *error)
{
    // With no file configured the token lives only in memory, and storing it always succeeds.
    if (m_sessionFile.isEmpty())
        return true;
    if (token.isEmpty()) {
        // An absent file already means signed out, so only a failed removal of an existing file is
        // an error.
        if (QFile::exists(m_sessionFile) && !QFile::remove(m_sessionFile)) {
            *error = QStringLiteral("Cannot remove %1.").arg(m_sessionFile);
            return false;
        }
        return true;
    }
    // The parent directory is created first because QSaveFile cannot open a file in a missing
    // directory.
    QDir().mkpath(QFileInfo(m_sessionFile).absolutePath());
    QSaveFile file(m_sessionFile);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(m_sessionFile, file.errorString());
        return false;
    }
    // Only the owner may read or write the file, as its token holds a signed-in session.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(token.toLatin1());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous token file intact.
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(m_sessionFile, file.errorString());
        return false;
    }
    return true;
}

} // namespace qv::backend
