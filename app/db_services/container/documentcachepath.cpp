/*
 * Builds the local cache paths of a document. versionFolder, fileName and forDocument all go
 * through join, so each level of the path gets exactly one separator. containerPath only appends
 * the suffix to a finished cache file path.
 */
#include "documentcachepath.h"

#include <QDir>

namespace qv::services {

QString DocumentCachePath::join(const QString &folder, const QString &name)
{
    const QChar separator = QDir::separator();
    // An empty folder yields the bare name. A folder already ending in the native separator or in
    // "/" gets none added, so "cache/" and "a" give "cache/a", not "cache//a".
    if (folder.isEmpty() || folder.endsWith(separator) || folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + separator + name;
}

QString DocumentCachePath::versionFolder(const QString &appDirectory, const QString &caseId,
                                         const QString &versionId)
{
    return join(join(appDirectory, caseId), versionId);
}

QString DocumentCachePath::fileName(const QString &versionDocumentId, const QString &extension)
{
    // The "-" marker means no extension: id "42" gives "42" with "-" and "42.pdf" with "pdf".
    if (extension == noneMarker()) {
        return versionDocumentId;
    }
    return versionDocumentId + QLatin1Char('.') + extension;
}

QString DocumentCachePath::forDocument(const QString &appDirectory, const QString &caseId,
                                       const QString &versionId, const QString &versionDocumentId,
                                       const QString &extension)
{
    return join(versionFolder(appDirectory, caseId, versionId),
                fileName(versionDocumentId, extension));
}

QString DocumentCachePath::containerPath(const QString &cacheFilePath)
{
    return cacheFilePath + containerSuffix();
}

} // namespace qv::services
