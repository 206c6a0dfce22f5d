#pragma once

#include <QCoroTask>
#include <QString>

/// The local document cache: one folder per case in the user's documents directory, one folder
/// per version in it, one read-only file per document record. On systems with permission bits
/// the folders it creates are the owner's alone (0700) and so are its files (0600, 0400 once
/// marked read-only): they hold decrypted documents.
///
/// Ids and extensions come from stored records, which other users write; a path is only built
/// from parts that cannot lead out of the cache (no separators, not "." or ".."), and asking for
/// any other throws a ServiceError. File steps throw a ServiceError when they fail.
class DocumentCache
{
public:
    static QString caseFolder(const QString &appDirectory, const QString &caseId);
    static QString versionFolder(const QString &appDirectory, const QString &caseId,
                                 const QString &versionId);
    /// The cache file of a document: the id, then "." and the extension unless it is "-".
    static QString filePath(const QString &appDirectory, const QString &caseId,
                            const QString &versionId, const QString &versionDocumentId,
                            const QString &extension);

    /// Creates the folder with any missing parents, each for the owner alone, and closes the
    /// folder itself to other users when it exists already.
    static void makeFolder(const QString &path);
    /// Gives the owner write access again; nothing happens when the file does not exist.
    static void clearReadOnly(const QString &path);
    /// Clears the read-only mark and deletes the file; a missing file is no failure.
    static void removeFile(const QString &path);
    /// Copies source to target in the worker pool, replacing a target file (read-only or
    /// not). The target appears only once the copy is complete, readable and writable by the
    /// owner only; a copy that fails leaves the old target in place.
    static QCoro::Task<> copyFile(QString source, QString target);
    /// Deletes the folder with everything in it, read-only files included; a missing folder is
    /// no failure.
    static QCoro::Task<> removeFolder(QString path);
};
