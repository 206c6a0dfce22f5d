/*
 * Builds and maintains the local folder tree where decrypted documents are cached, one folder per
 * case and version. Every id joined into a path is checked to be a single plain name, and folders
 * and copies are made accessible to their owner alone where the system has permission bits.
 * Copying files and removing whole folders run on the QtConcurrent pool and return an error
 * message, empty on success, which the awaiting coroutine turns into a ServiceError.
 */
#include "documentcache.h"

#include "serviceerror.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <db_services/container/documentcachepath.h>
#include <filesystem>
#include <system_error>

using qv::services::DocumentCachePath;

namespace {

// Rejects anything that is not one path component: empty, ".", "..", or containing a slash,
// backslash, colon or NUL. Returns the part itself so calls can be nested inside path building.
const QString &checkedPart(const QString &part, const char *what)
{
    const bool unsafe = part.isEmpty() || part == QLatin1String(".") ||
                        part == QLatin1String("..") || part.contains(QLatin1Char('/')) ||
                        part.contains(QLatin1Char('\\')) || part.contains(QLatin1Char(':')) ||
                        part.contains(QChar(0));
    if (unsafe)
        throw ServiceError(QStringLiteral("Invalid %1 for the document cache: \"%2\"")
                               .arg(QLatin1String(what), part));
    return part;
}

// An extension may be empty, unlike an id; only separators, colons and NUL are refused.
const QString &checkedExtension(const QString &extension)
{
    const bool unsafe = extension.contains(QLatin1Char('/')) ||
                        extension.contains(QLatin1Char('\\')) ||
                        extension.contains(QLatin1Char(':')) || extension.contains(QChar(0));
    if (unsafe)
        throw ServiceError(
            QStringLiteral("Invalid extension for the document cache: \"%1\"").arg(extension));
    return extension;
}

constexpr QFile::Permissions ownerWrite = QFile::WriteOwner | QFile::WriteUser;
// Cached documents are decrypted: on systems with permission bits, other local users must not
// read them, nor list the cache's folders.
constexpr QFile::Permissions ownerReadWrite =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
constexpr QFile::Permissions ownerFolder = ownerReadWrite | QFile::ExeOwner | QFile::ExeUser;

// Adds the write bits to the existing permissions rather than replacing them, and does nothing
// when both are already set, so a read-only file can be replaced or deleted.
void makeWritable(const QString &path)
{
    const QFile::Permissions permissions = QFile::permissions(path);
    if ((permissions & ownerWrite) != ownerWrite)
        QFile::setPermissions(path, permissions | ownerWrite);
}

bool createOwnerFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    // On Unix the folder is created with owner-only permissions directly, so it is never open to
    // others in between.
    return QDir().mkdir(folder, ownerFolder);
#else
    return QDir().mkdir(folder);
#endif
}

QString copyNow(const QString &source, const QString &target)
{
    // The copy is made under a fresh name beside the target and takes its place only once it is
    // complete: a source that cannot be read, or that is the target itself, leaves the old file.
    const QString fresh = QFileInfo(target).absoluteDir().filePath(
        QStringLiteral(".copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile file(source);
    if (!file.copy(fresh))
        return QStringLiteral("Could not copy %1 to %2: %3")
            .arg(source, target, file.errorString());
    // A copy takes the source's permissions, which may let every user read it.
    if (!QFile::setPermissions(fresh, ownerReadWrite)) {
        QFile::remove(fresh);
        return QStringLiteral("Could not make %1 private").arg(target);
    }
    // A read-only target is made writable before it is replaced.
    if (QFileInfo::exists(target))
        makeWritable(target);
    // Unlike QFile::rename(), this replaces an existing target in one step.
    std::error_code error;
    std::filesystem::rename(QFile(fresh).filesystemFileName(), QFile(target).filesystemFileName(),
                            error);
    if (error) {
        QFile::remove(fresh);
        return QStringLiteral("Could not replace %1: %2")
            .arg(target, QString::fromLocal8Bit(error.message()));
    }
    return {};
}

QString removeFolderNow(const QString &path)
{
    QDir folder(path);
    // A folder that is already gone counts as removed.
    if (!folder.exists())
        return {};
    // Every file, hidden and system ones included, is made writable first so that a read-only file
    // does not stop the recursive removal.
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        makeWritable(files.next());
    if (!folder.removeRecursively())
        return QStringLiteral("Could not delete the folder %1").arg(path);
    return {};
}

} // namespace

QString DocumentCache::caseFolder(const QString &appDirectory, const QString &caseId)
{
    return DocumentCachePath::join(appDirectory, checkedPart(caseId, "case id"));
}

QString DocumentCache::versionFolder(const QString &appDirectory, const QString &caseId,
                                     const QString &versionId)
{
    return DocumentCachePath::versionFolder(appDirectory, checkedPart(caseId, "case id"),
                                            checkedPart(versionId, "version id"));
}

// Each id is checked before it is joined, so a bad id throws before any path is returned.
QString DocumentCache::filePath(const QString &appDirectory, const QString &caseId,
                                const QString &versionId, const QString &versionDocumentId,
                                const QString &extension)
{
    return DocumentCachePath::join(
        versionFolder(appDirectory, caseId, versionId),
        DocumentCachePath::fileName(checkedPart(versionDocumentId, "document id"),
                                    checkedExtension(extension)));
}

void DocumentCache::makeFolder(const QString &path)
{
    // Each missing folder is created the owner's alone; QDir::mkpath() would leave them open.
    QStringList missing;
    // Walks up from the absolute path until an existing folder or the root, collecting missing
    // folders top-down. Example: for /a/b/c with only /a present, missing becomes [/a/b, /a/b/c].
    for (QFileInfo folder(QDir::cleanPath(QDir(path).absolutePath())); !folder.exists();
         folder.setFile(folder.absolutePath())) {
        missing.prepend(folder.absoluteFilePath());
        if (folder.isRoot())
            break;
    }
    for (const QString &folder : std::as_const(missing)) {
        // A folder whose creation failed but which now exists as a directory, for instance made
        // meanwhile by another caller, is accepted.
        if (!createOwnerFolder(folder) && !QFileInfo(folder).isDir())
            throw ServiceError(QStringLiteral("Could not create the folder %1").arg(path));
    }
    // Also throws when the path exists but is not a folder.
    if (!QFileInfo(path).isDir())
        throw ServiceError(QStringLiteral("Could not create the folder %1").arg(path));
#ifdef Q_OS_UNIX
    // A folder of the cache made by an earlier version of the program is closed too.
    if ((QFile::permissions(path) & ~ownerFolder) != QFile::Permissions())
        QFile::setPermissions(path, ownerFolder);
#endif
}

void DocumentCache::clearReadOnly(const QString &path)
{
    if (QFileInfo::exists(path))
        makeWritable(path);
}

// A missing file is not an error, and an existing read-only one is made writable so the removal
// can succeed.
void DocumentCache::removeFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    makeWritable(path);
    if (!QFile::remove(path))
        throw ServiceError(QStringLiteral("Could not delete %1").arg(path));
}

QCoro::Task<> DocumentCache::copyFile(QString source, QString target)
{
    // A non-empty message means the copy failed and the target was not replaced.
    const QString error = co_await QtConcurrent::run(copyNow, source, target);
    if (!error.isEmpty())
        throw ServiceError(error);
}

QCoro::Task<> DocumentCache::removeFolder(QString path)
{
    const QString error = co_await QtConcurrent::run(removeFolderNow, path);
    if (!error.isEmpty())
        throw ServiceError(error);
}
