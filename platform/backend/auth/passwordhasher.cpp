/*
 * Turns passwords into self-describing scrypt strings and checks passwords against them through
 * OpenSSL's scrypt. hash() always writes the current constants, while verify() reads N, r, p, the
 * salt and the hash length back from the string, so old strings keep verifying after the constants
 * change; both go through the same derive().
 */
#include "passwordhasher.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qv::backend {

namespace {

constexpr quint64 costN = 16384;
constexpr quint64 blockSize = 8;
constexpr quint64 parallelism = 1;
constexpr int saltSize = 16;
constexpr int hashSize = 32;
// Enough for N up to 2^16 with r = 8 (128 * N * r bytes, plus slack).
constexpr quint64 maxMemory = 80ull * 1024 * 1024;

// Returns an empty array when OpenSSL refuses, for example when the parameters need more than
// maxMemory; with r = 8, N = 16384 needs 128 * 16384 * 8 bytes, 16 MiB.
QByteArray derive(const QByteArray &password, const QByteArray &salt, quint64 n, quint64 r,
                  quint64 p, int size)
{
    QByteArray key(size, '\0');
    const int ok = EVP_PBE_scrypt(
        password.constData(), std::size_t(password.size()),
        reinterpret_cast<const unsigned char *>(salt.constData()), std::size_t(salt.size()), n, r,
        p, maxMemory, reinterpret_cast<unsigned char *>(key.data()), std::size_t(key.size()));
    if (ok != 1)
        return {};
    return key;
}

} // namespace

QString PasswordHasher::hash(const QString &password)
{
    QByteArray salt(saltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), saltSize) != 1)
        return {};
    QByteArray utf8 = password.toUtf8();
    const QByteArray key = derive(utf8, salt, costN, blockSize, parallelism, hashSize);
    // The UTF-8 copy of the password is wiped as soon as derivation ends, whether or not it
    // succeeded.
    OPENSSL_cleanse(utf8.data(), std::size_t(utf8.size()));
    if (key.isEmpty())
        return {};
    return QStringLiteral("scrypt$%1$%2$%3$%4$%5")
        .arg(costN)
        .arg(blockSize)
        .arg(parallelism)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool PasswordHasher::verify(const QString &password, const QString &encoded)
{
    const QStringList parts = encoded.split(QLatin1Char('$'));
    // Base64 never contains '$', so a well-formed string splits into exactly six parts.
    if (parts.size() != 6 || parts[0] != QLatin1String("scrypt"))
        return false;
    bool okN = false, okR = false, okP = false;
    const quint64 n = parts[1].toULongLong(&okN);
    const quint64 r = parts[2].toULongLong(&okR);
    const quint64 p = parts[3].toULongLong(&okP);
    const QByteArray salt = QByteArray::fromBase64(parts[4].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[5].toLatin1());
    if (!okN || !okR || !okP || salt.isEmpty() || expected.isEmpty())
        return false;
    QByteArray utf8 = password.toUtf8();
    // The key is derived at the stored hash's length, so the comparison below covers equal sizes;
    // a stored N above the memory cap makes derive() fail and the password is rejected.
    const QByteArray key = derive(utf8, salt, n, r, p, int(expected.size()));
    OPENSSL_cleanse(utf8.data(), std::size_t(utf8.size()));
    return !key.isEmpty() &&
           CRYPTO_memcmp(key.constData(), expected.constData(), std::size_t(key.size())) == 0;
}

} // namespace qv::backend
