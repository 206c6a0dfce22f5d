/*
 * Wraps an OpenSSL cipher context set up for AES-256-CBC in one direction. The constructor checks
 * the key and vector lengths and initialises the context, update() passes data through it, and
 * finish() releases the final block and, when decrypting, checks the padding. The static helpers
 * build a short-lived cipher for whole messages, or decrypt runs of whole blocks with padding off,
 * so that any slice of a CBC ciphertext can be decrypted given the block before it. Each OpenSSL
 * failure is turned into a DocumentContainerError with a reason.
 */
#include "aes256cbc.h"

#include "documentcontainererror.h"

#include <limits>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qv::services {

using Reason = DocumentContainerError::Reason;

void Aes256Cbc::ContextDeleter::operator()(evp_cipher_ctx_st *context) const
{
    EVP_CIPHER_CTX_free(context);
}

void Aes256Cbc::checkKey(const QByteArray &key)
{
    // The length must be exactly 32, so an empty key or a 16-byte key is rejected before any
    // OpenSSL call.
    if (key.size() != keySize) {
        throw DocumentContainerError(
            Reason::InvalidKey, QStringLiteral("The document key must be %1 bytes long, not %2.")
                                    .arg(keySize)
                                    .arg(key.size()));
    }
}

Aes256Cbc::Aes256Cbc(Direction direction, const QByteArray &key, const QByteArray &vector,
                     Padding padding)
    : m_direction(direction)
    , m_context(EVP_CIPHER_CTX_new())
{
    // If this or a later check throws, m_context is already a constructed member, so the context
    // it holds is freed.
    checkKey(key);
    if (vector.size() != vectorSize) {
        throw DocumentContainerError(
            Reason::InvalidKey,
            QStringLiteral("The initialisation vector must be %1 bytes long, not %2.")
                .arg(vectorSize)
                .arg(vector.size()));
    }
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *vectorBytes = reinterpret_cast<const unsigned char *>(vector.constData());
    // A null context from EVP_CIPHER_CTX_new counts as a failed setup (ok is 0) and is never
    // passed to the init call.
    const int ok =
        !m_context ? 0
        : direction == Direction::Encrypt
            ? EVP_EncryptInit_ex(m_context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, vectorBytes)
            : EVP_DecryptInit_ex(m_context.get(), EVP_aes_256_cbc(), nullptr, keyBytes,
                                 vectorBytes);
    if (ok != 1) {
        throw DocumentContainerError(Reason::InvalidKey,
                                     QStringLiteral("The AES-256-CBC cipher cannot be set up."));
    }
    // With padding off, OpenSSL neither adds nor strips padding, and decryption must then be fed
    // whole blocks.
    EVP_CIPHER_CTX_set_padding(m_context.get(), padding == Padding::Pkcs7 ? 1 : 0);
}

Aes256Cbc::~Aes256Cbc() = default;

QByteArray Aes256Cbc::update(QByteArrayView input)
{
    QByteArray output;
    update(input, output);
    return output;
}

QByteArrayView Aes256Cbc::update(QByteArrayView input, QByteArray &output)
{
    // EVP can write bytes it held back from earlier calls along with the new ones, so the buffer
    // gets one block of headroom over the input.
    output.resize(input.size() + blockSize);
    qsizetype written = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(input.data());
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    // EVP takes int lengths; feed very large views in pieces.
    constexpr qsizetype maxPiece = std::numeric_limits<int>::max() / 2;
    for (qsizetype offset = 0; offset < input.size(); offset += maxPiece) {
        const int piece = static_cast<int>(std::min(maxPiece, input.size() - offset));
        int produced = 0;
        const int ok =
            m_direction == Direction::Encrypt
                ? EVP_EncryptUpdate(m_context.get(), out + written, &produced, in + offset, piece)
                : EVP_DecryptUpdate(m_context.get(), out + written, &produced, in + offset, piece);
        if (ok != 1) {
            throw DocumentContainerError(Reason::BadPadding,
                                         QStringLiteral("The AES-256-CBC cipher failed."));
        }
        written += produced;
    }
    // Shrinks to the bytes actually produced, which may be fewer than the input while the cipher
    // holds back a partial or final block.
    output.resize(written);
    return output;
}

QByteArray Aes256Cbc::finish()
{
    // The final call writes at most one block: the padded last block when encrypting, or the last
    // plain bytes without their padding when decrypting.
    QByteArray output(blockSize, Qt::Uninitialized);
    int produced = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    if (m_direction == Direction::Encrypt) {
        if (EVP_EncryptFinal_ex(m_context.get(), out, &produced) != 1) {
            throw DocumentContainerError(Reason::BadPadding,
                                         QStringLiteral("The AES-256-CBC cipher failed."));
        }
    } else if (EVP_DecryptFinal_ex(m_context.get(), out, &produced) != 1) {
        throw DocumentContainerError(
            Reason::BadPadding,
            QStringLiteral("The padding of the decrypted data is invalid: wrong key or damaged "
                           "data."));
    }
    output.resize(produced);
    return output;
}

QByteArray Aes256Cbc::randomVector()
{
    QByteArray vector(vectorSize, Qt::Uninitialized);
    // RAND_bytes returns 1 only on success, and any other result means the vector must not be
    // used.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(vector.data()), vectorSize) != 1) {
        throw DocumentContainerError(
            Reason::RandomSource,
            QStringLiteral("The secure random source gave no initialisation vector."));
    }
    return vector;
}

qint64 Aes256Cbc::ciphertextSize(qint64 plainSize)
{
    // Padding always adds a whole extra block when the size is a multiple of 16. For example, 0
    // gives 16, 15 gives 16, 16 gives 32 and 17 gives 32.
    return blockSize * (plainSize / blockSize + 1);
}

QByteArray Aes256Cbc::encrypt(const QByteArray &key, const QByteArray &vector, QByteArrayView plain)
{
    Aes256Cbc cipher(Direction::Encrypt, key, vector);
    // update() plus finish() makes the whole message, because update() alone leaves the last block
    // inside the context.
    QByteArray result = cipher.update(plain);
    result += cipher.finish();
    return result;
}

QByteArray Aes256Cbc::decrypt(const QByteArray &key, const QByteArray &vector,
                              QByteArrayView ciphertext)
{
    Aes256Cbc cipher(Direction::Decrypt, key, vector);
    QByteArray result = cipher.update(ciphertext);
    result += cipher.finish();
    return result;
}

QByteArray Aes256Cbc::decryptBlocks(const QByteArray &key, const QByteArray &vector,
                                    QByteArrayView ciphertext)
{
    // finish() is not called, because with padding off nothing is held back and there is no
    // padding to check.
    Aes256Cbc cipher(Direction::Decrypt, key, vector, Padding::None);
    return cipher.update(ciphertext);
}

void Aes256Cbc::decryptBlocksInPlace(const QByteArray &key, const QByteArray &vector, char *blocks,
                                     qsizetype size)
{
    Aes256Cbc cipher(Direction::Decrypt, key, vector, Padding::None);
    auto *bytes = reinterpret_cast<unsigned char *>(blocks);
    // Without padding nothing is held back, so every block is written where it was read.
    constexpr qsizetype maxPiece = std::numeric_limits<int>::max() / 2 / blockSize * blockSize;
    for (qsizetype offset = 0; offset < size; offset += maxPiece) {
        const int piece = static_cast<int>(std::min(maxPiece, size - offset));
        int produced = 0;
        // In-place decryption passes the same pointer as input and output. A size that is not
        // whole blocks leaves bytes buffered, so produced falls short of piece and the call
        // throws.
        if (EVP_DecryptUpdate(cipher.m_context.get(), bytes + offset, &produced, bytes + offset,
                              piece) != 1 ||
            produced != piece) {
            throw DocumentContainerError(Reason::BadPadding,
                                         QStringLiteral("The AES-256-CBC cipher failed."));
        }
    }
}

} // namespace qv::services
