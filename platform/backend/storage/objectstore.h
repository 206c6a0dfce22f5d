#pragma once

#include "abstractobjectstore.h"

#include <QString>

namespace qv::backend {

/// The storage objects of a data folder, under "storage/".
///
/// An object name is a "/"-separated path such as "cases/abc/v1/doc.enc", kept exactly. Each
/// segment but the last is a folder "<segment>.d" and the last one the file "<segment>.o", so
/// "a" and "a/b" can both exist, as they can in the cloud. Names that are empty, start with
/// "/", hold a backslash, an empty, "." or ".." segment or a NUL are refused: no object can
/// land outside the storage folder. Writes go to a temporary file that replaces the target
/// only when complete. Safe to use from a worker thread.
class ObjectStore : public AbstractObjectStore
{
public:
    explicit ObjectStore(const QString &dataFolder);

    QString folder() const { return m_folder; }

    /// The file that holds object name (whether or not it exists).
    Result<QString> objectFile(const QString &name) const;
    bool exists(const QString &name) const override;

    Result<void> upload(const QString &name, const QString &localFile) const override;
    Result<void> download(const QString &name, const QString &localFile) const override;
    Result<void> remove(const QString &name) const override;

private:
    QString m_folder;
};

} // namespace qv::backend
