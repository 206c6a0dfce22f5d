#pragma once

#include <QString>

namespace qv::services {

/// Where a document's plain file lies in the local cache:
/// <appDirectory>/<caseId>/<versionId>/<versionDocumentId>[.<extension>], joined with the
/// platform's path separator. The cache keeps no name the user picked.
class DocumentCachePath
{
public:
    /// The text that stands for "no extension" in stored records.
    static QString noneMarker() { return QStringLiteral("-"); }
    /// What the temporary container beside a cache file appends to its name.
    static QString containerSuffix() { return QStringLiteral(".encrypted"); }

    /// The version's cache folder.
    static QString versionFolder(const QString &appDirectory, const QString &caseId,
                                 const QString &versionId);
    /// The cache file's name: the id, followed by "." and the extension unless it is "-".
    static QString fileName(const QString &versionDocumentId, const QString &extension);
    /// The cache file's full path.
    static QString forDocument(const QString &appDirectory, const QString &caseId,
                               const QString &versionId, const QString &versionDocumentId,
                               const QString &extension);
    /// The temporary container file beside a cache file.
    static QString containerPath(const QString &cacheFilePath);
    /// folder and name joined with the platform's separator (no doubled separator).
    static QString join(const QString &folder, const QString &name);
};

} // namespace qv::services
