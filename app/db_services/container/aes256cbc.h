#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

struct evp_cipher_ctx_st;

namespace qv::services {

/// AES-256 in CBC mode with PKCS#7 padding, fed in pieces so that large documents never sit in
/// memory whole. One object encrypts or decrypts one message.
class Aes256Cbc
{
public:
    enum class Direction
    {
        Encrypt,
        Decrypt
    };

    enum class Padding
    {
        Pkcs7,
        /// Whole blocks only, as when a part of a longer message is decrypted on its own.
        None
    };

    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype blockSize = 16;
    static constexpr qsizetype vectorSize = 16;

    /// Throws DocumentContainerError (InvalidKey) when key is not 32 bytes or vector not 16.
    Aes256Cbc(Direction direction, const QByteArray &key, const QByteArray &vector,
              Padding padding = Padding::Pkcs7);
    ~Aes256Cbc();
    Aes256Cbc(const Aes256Cbc &) = delete;
    Aes256Cbc &operator=(const Aes256Cbc &) = delete;

    /// The output that input completes; may be up to one block shorter or longer than input.
    QByteArray update(QByteArrayView input);
    /// The same output, kept in output, whose memory is reused when it is large enough.
    QByteArrayView update(QByteArrayView input, QByteArray &output);
    /// The last block. When decrypting, throws DocumentContainerError (BadPadding) if the
    /// padding is not valid PKCS#7, which is what a wrong key or damaged data gives.
    QByteArray finish();

    /// 16 bytes from the cryptographically secure source; throws (RandomSource) on failure.
    static QByteArray randomVector();
    /// Length of the ciphertext of a plain text of plainSize bytes: padding adds 1 to 16 bytes.
    static qint64 ciphertextSize(qint64 plainSize);

    static QByteArray encrypt(const QByteArray &key, const QByteArray &vector,
                              QByteArrayView plain);
    static QByteArray decrypt(const QByteArray &key, const QByteArray &vector,
                              QByteArrayView ciphertext);

    /// Whole ciphertext blocks decrypted without looking for padding. In CBC mode any run of
    /// blocks decrypts on its own, given the block before it as vector.
    static QByteArray decryptBlocks(const QByteArray &key, const QByteArray &vector,
                                    QByteArrayView ciphertext);
    /// The same, decrypting size bytes (whole blocks) where they are.
    static void decryptBlocksInPlace(const QByteArray &key, const QByteArray &vector, char *blocks,
                                     qsizetype size);

    /// Throws DocumentContainerError (InvalidKey) unless key is 32 bytes long.
    static void checkKey(const QByteArray &key);

private:
    struct ContextDeleter
    {
        void operator()(evp_cipher_ctx_st *context) const;
    };

    Direction m_direction;
    std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> m_context;
};

} // namespace qv::services
