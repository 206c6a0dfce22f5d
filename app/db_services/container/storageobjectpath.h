#pragma once

#include <QString>

namespace qv::services {

/// The name of a document's object in cloud storage, relative to the bucket's root and always
/// with "/" separators: Root/<caseId>/<versionId>/<versionDocumentId>[.<extension>].encrypted.
class StorageObjectPath
{
public:
    /// extension "-" (the none marker) means the document has no extension.
    static QString forDocument(const QString &caseId, const QString &versionId,
                               const QString &versionDocumentId, const QString &extension);
};

} // namespace qv::services
