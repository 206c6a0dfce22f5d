/*
 * Builds a document's cloud-storage object name from its case, version and cached file name plus
 * the container suffix.
 */
#include "storageobjectpath.h"

#include "documentcachepath.h"

#include <QDir>

namespace qv::services {

QString StorageObjectPath::forDocument(const QString &caseId, const QString &versionId,
                                       const QString &versionDocumentId, const QString &extension)
{
    const QChar separator = QDir::separator();
    QString path = QStringLiteral("Root") + separator + caseId + separator + versionId + separator +
                   DocumentCachePath::fileName(versionDocumentId, extension) +
                   DocumentCachePath::containerSuffix();
    // Object names use "/" whatever the platform that wrote them.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace qv::services
