/*
 * Holds the parts of an account store that do not depend on how it keeps its data. checkPassword
 * combines the virtual credential lookup with the scrypt check in PasswordHasher. The static
 * helpers make the account ids and the one-time tokens from OpenSSL's random source, and only the
 * SHA-256 of a token is meant for storage. now() reads an injectable clock so that token lifetimes
 * can be tested.
 */
#include "abstractaccountstore.h"

#include "authfailures.h"
#include "passwordhasher.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <openssl/rand.h>

namespace qv::backend {

namespace {

constexpr int uidLength = 28;
constexpr int tokenBytes = 32;

} // namespace

Result<AuthAccount> AbstractAccountStore::checkPassword(const QString &email,
                                                        const QString &password)
{
    // A failed lookup returns its own failure unchanged, "invalid-email" or "user-not-found",
    // before any hashing is done.
    Result<Credential> found = credential(email);
    if (!found)
        return found.failure();
    if (!passwordMatches(password, found.value().passwordHash))
        return authfailures::wrongPassword();
    return found.value().account;
}

bool AbstractAccountStore::passwordMatches(const QString &password, const QString &passwordHash)
{
    return PasswordHasher::verify(password, passwordHash);
}

AbstractAccountStore::~AbstractAccountStore() = default;

bool AbstractAccountStore::isWellFormedEmail(const QString &email)
{
    // The local part may not contain whitespace, @, quotes, angle brackets, parentheses, commas,
    // semicolons, colons, backslashes or square brackets. Each dot-separated domain label starts
    // and ends with a letter or digit and may contain hyphens inside.
    static const QRegularExpression pattern(
        QStringLiteral("^[^\\s@\"<>(),;:\\\\\\[\\]]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

QString AbstractAccountStore::normalizedEmail(const QString &email)
{
    return email.toLower();
}

QString AbstractAccountStore::newUid()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString uid;
    // Draws one byte at a time. For example, byte 63 gives alphabet[1], 'B', while byte 250 is
    // discarded and drawn again.
    while (uid.size() < uidLength) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            return {};
        // 248 = 4 * 62: dropping the rest keeps every character equally likely.
        if (byte < 248)
            uid.append(QLatin1Char(alphabet[byte % 62]));
    }
    return uid;
}

QString AbstractAccountStore::newToken()
{
    QByteArray random(tokenBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), tokenBytes) != 1)
        return {};
    // 32 bytes give 43 base64url characters once the single padding '=' is dropped.
    return QString::fromLatin1(
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString AbstractAccountStore::tokenHash(const QString &token)
{
    // The stored form is 64 lowercase hex digits, so a stored hash alone does not yield the token.
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString AbstractAccountStore::kindName(TokenKind kind)
{
    return kind == TokenKind::VerifyEmail ? QStringLiteral("verifyEmail")
                                          : QStringLiteral("resetPassword");
}

qint64 AbstractAccountStore::now() const
{
    // Without a clock set, the current UTC time is used.
    return (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
}

} // namespace qv::backend
