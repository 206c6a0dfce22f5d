#pragma once

#include <QString>
#include <stdexcept>

namespace qv::services {

/// Why a document container could not be written or read. The message names the file and the
/// fault, never key material.
class DocumentContainerError : public std::runtime_error
{
public:
    enum class Reason
    {
        /// The document key is missing or is not 32 bytes long.
        InvalidKey,
        /// The container is shorter than its 16-byte initialisation vector.
        TooShort,
        /// The ciphertext is empty or its length is not a multiple of the 16-byte block.
        BadCiphertextLength,
        /// The padding check failed: a wrong key or damaged data.
        BadPadding,
        /// The decrypted data is not a ZIP archive.
        NotZip,
        /// The archive holds no entry.
        EmptyArchive,
        /// The entry is larger than the caller accepts in memory.
        OversizeEntry,
        /// The entry cannot be unpacked (damaged data, checksum mismatch, unsupported method).
        DamagedEntry,
        /// A file could not be read or written.
        FileAccess,
        /// The secure random source gave no initialisation vector.
        RandomSource,
    };

    DocumentContainerError(Reason reason, const QString &message);

    Reason reason() const { return m_reason; }
    QString message() const { return m_message; }

    static QString reasonName(Reason reason);

private:
    Reason m_reason;
    QString m_message;
};

} // namespace qv::services
