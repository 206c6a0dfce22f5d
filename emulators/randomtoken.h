#pragma once

#include <QString>

namespace qv::emulators {

/// Unguessable identifiers from the system's secure random source.
class RandomToken
{
public:
    /// length characters of A-Z, a-z, 0-9, after prefix.
    static QString alphanumeric(const QString &prefix, int length);
    /// byteCount random bytes as lower-case hexadecimal text.
    static QString hex(int byteCount);
    /// Whether text can stand as one id inside a document path or a URL path: 1 to 128
    /// characters of A-Z, a-z, 0-9, '_' and '-'.
    static bool isPlainId(const QString &text);
    /// Compares in time that does not depend on where the texts differ.
    static bool equalSecret(const QByteArray &a, const QByteArray &b);
};

} // namespace qv::emulators
