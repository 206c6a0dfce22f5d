#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace qv::services {

/// The deployment's 32-byte document key, loaded once at first use and kept for the life of
/// the object. The value is never logged or shown; error messages give only its length.
class EncryptionKey
{
public:
    /// Gives the key's bytes as the deployment stores them; an empty result or an exception
    /// means the deployment holds no key.
    using Loader = std::function<QByteArray()>;

    explicit EncryptionKey(Loader loader);

    /// A loader that reads the key from the deployment settings file: the one that
    /// DeploymentSettingsFile finds (or creates on first start) when settingsPath is empty,
    /// else the file at settingsPath. It throws when the file cannot be read or holds no
    /// valid key.
    static Loader deploymentSettingsLoader(const QString &settingsPath = {});
    ~EncryptionKey();
    EncryptionKey(const EncryptionKey &) = delete;
    EncryptionKey &operator=(const EncryptionKey &) = delete;

    /// The key. The first successful call loads it; a missing key or one that is not 32 bytes
    /// throws DocumentContainerError (InvalidKey) at every call until a load succeeds.
    const QByteArray &bytes() const;

private:
    Loader m_loader;
    mutable QByteArray m_key;
};

} // namespace qv::services
