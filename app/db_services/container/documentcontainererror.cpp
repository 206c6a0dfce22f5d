/*
 * Carries a reason with its message and maps each reason to a fixed lowercase, hyphenated name.
 * The message also becomes the std::runtime_error text, so what() and message() say the same
 * thing.
 */
#include "documentcontainererror.h"

namespace qv::services {

DocumentContainerError::DocumentContainerError(Reason reason, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_reason(reason)
    , m_message(message)
{}

QString DocumentContainerError::reasonName(Reason reason)
{
    switch (reason) {
    case Reason::InvalidKey:
        return QStringLiteral("invalid-key");
    case Reason::TooShort:
        return QStringLiteral("too-short");
    case Reason::BadCiphertextLength:
        return QStringLiteral("bad-ciphertext-length");
    case Reason::BadPadding:
        return QStringLiteral("bad-padding");
    case Reason::NotZip:
        return QStringLiteral("not-zip");
    case Reason::EmptyArchive:
        return QStringLiteral("empty-archive");
    case Reason::OversizeEntry:
        return QStringLiteral("oversize-entry");
    case Reason::DamagedEntry:
        return QStringLiteral("damaged-entry");
    case Reason::FileAccess:
        return QStringLiteral("file-access");
    case Reason::RandomSource:
        return QStringLiteral("random-source");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, since
    // every named reason returns inside the switch.
    return QStringLiteral("unknown");
}

} // namespace qv::services
