/*
 * Keeps one process-wide EncryptionKey holder, built from a loader on the first call of bytes()
 * and replaced or dropped by setLoader. The default loader goes through the deployment settings
 * candidate paths in order and reads the key of the first file that exists. It stops early at the
 * file named by the deployment environment variable, and throws InvalidKey when no file is found.
 */
#include "documentkey.h"

#include <QFileInfo>
#include <QStringList>
#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encryptionkey.h>
#include <deployment/deploymentsettingsfile.h>
#include <memory>

using qv::deployment::DeploymentSettingsFile;
using qv::services::DocumentContainerError;
using qv::services::EncryptionKey;

namespace {

std::unique_ptr<EncryptionKey> &currentKey()
{
    // A function-local static, so the holder is created lazily and every caller of bytes() and
    // setLoader shares the same one.
    static std::unique_ptr<EncryptionKey> key;
    return key;
}

} // namespace

QByteArray DocumentKey::bytes()
{
    auto &key = currentKey();
    // Only a missing holder is built here, so a loader installed through setLoader is kept and the
    // default loader is used only when none was set.
    if (!key)
        key = std::make_unique<EncryptionKey>(&DocumentKey::fromExistingDeploymentFile);
    return key->bytes();
}

void DocumentKey::setLoader(Loader loader)
{
    auto &key = currentKey();
    if (loader)
        key = std::make_unique<EncryptionKey>(std::move(loader));
    else
        key.reset();
}

QByteArray DocumentKey::fromExistingDeploymentFile()
{
    const QString named = qEnvironmentVariable(
        DeploymentSettingsFile::environmentVariable().toLocal8Bit().constData());
    const QStringList places = DeploymentSettingsFile::candidatePaths();
    for (const QString &path : places) {
        // The first existing candidate wins, and a failure inside its loader propagates unchanged
        // instead of moving on to the next path.
        if (QFileInfo::exists(path))
            return EncryptionKey::deploymentSettingsLoader(path)();
        // The start-up refuses to fall back past a file named explicitly; so does the key.
        if (!named.isEmpty() && path == named)
            break;
    }
    // Reached when no candidate up to the named file, or up to the end of the list, exists; the
    // message lists every candidate, even those the named file kept from being checked.
    throw DocumentContainerError(
        DocumentContainerError::Reason::InvalidKey,
        QStringLiteral("No deployment settings file holds the document key (looked at %1).")
            .arg(places.join(QStringLiteral(", "))));
}
