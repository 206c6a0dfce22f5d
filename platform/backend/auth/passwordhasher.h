#pragma once

#include <QByteArray>
#include <QString>

namespace qv::backend {

/// Salted scrypt hashes of passwords, encoded with their parameters so that a later change of
/// the cost still verifies old hashes: "scrypt$<N>$<r>$<p>$<salt base64>$<hash base64>".
class PasswordHasher
{
public:
    /// A new hash with a fresh random salt; empty when the system has no secure random source.
    static QString hash(const QString &password);
    /// True when password matches encoded (compared in constant time).
    static bool verify(const QString &password, const QString &encoded);
};

} // namespace qv::backend
