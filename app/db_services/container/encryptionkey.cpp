/*
 * Holds the document key, loading it through a loader the first time bytes() is asked for and
 * keeping it afterwards. Key bytes are wiped with OPENSSL_cleanse in the destructor and on the
 * wrong-length path. deploymentSettingsLoader builds the usual loader from the deployment settings
 * file.
 */
#include "encryptionkey.h"

#include "aes256cbc.h"
#include "documentcontainererror.h"

#include <QLoggingCategory>
#include <deployment/deploymentsettingsfile.h>
#include <openssl/crypto.h>

Q_LOGGING_CATEGORY(lcEncryptionKey, "quorvel.services.key", QtInfoMsg)

namespace qv::services {

using Reason = DocumentContainerError::Reason;

EncryptionKey::EncryptionKey(Loader loader)
    : m_loader(std::move(loader))
{}

EncryptionKey::~EncryptionKey()
{
    // Wipes the cached key in place before the QByteArray releases its memory.
    if (!m_key.isEmpty()) {
        OPENSSL_cleanse(m_key.data(), static_cast<size_t>(m_key.size()));
    }
}

EncryptionKey::Loader EncryptionKey::deploymentSettingsLoader(const QString &settingsPath)
{
    // settingsPath is captured by value, so the loader stays usable after the caller's string is
    // gone.
    return [settingsPath]() -> QByteArray {
        using deployment::DeploymentSettingsFile;
        QString error;
        const auto settings = settingsPath.isEmpty()
                                  ? DeploymentSettingsFile::load(&error)
                                  : DeploymentSettingsFile::read(settingsPath, &error);
        if (!settings) {
            throw DocumentContainerError(
                Reason::InvalidKey,
                QStringLiteral("The deployment settings cannot be read: %1").arg(error));
        }
        return settings->documentKey;
    };
}

const QByteArray &EncryptionKey::bytes() const
{
    // A cached key returns at once. A failed load caches nothing, so each later call runs the
    // loader again.
    if (!m_key.isEmpty()) {
        return m_key;
    }
    QByteArray loaded;
    try {
        // Without a loader, loaded stays empty and is reported below as a missing key.
        if (m_loader) {
            loaded = m_loader();
        }
    } catch (const DocumentContainerError &) {
        throw;
    } catch (const std::exception &error) {
        throw DocumentContainerError(Reason::InvalidKey,
                                     QStringLiteral("The document key cannot be loaded: %1")
                                         .arg(QString::fromUtf8(error.what())));
    }
    if (loaded.isEmpty()) {
        throw DocumentContainerError(
            Reason::InvalidKey, QStringLiteral("The deployment settings hold no document key."));
    }
    // A key of the wrong length is wiped before the throw, and the message gives only sizes, for
    // example "has 16 bytes; it must have 32".
    if (loaded.size() != Aes256Cbc::keySize) {
        const qsizetype size = loaded.size();
        OPENSSL_cleanse(loaded.data(), static_cast<size_t>(loaded.size()));
        throw DocumentContainerError(
            Reason::InvalidKey,
            QStringLiteral("The deployment's document key has %1 bytes; it must have %2.")
                .arg(size)
                .arg(Aes256Cbc::keySize));
    }
    m_key = loaded;
    OPENSSL_cleanse(loaded.data(), static_cast<size_t>(loaded.size()));
    qCDebug(lcEncryptionKey) << "document key loaded";
    return m_key;
}

} // namespace qv::services
