/*
 * Moves document files between the local cache and cloud storage through encrypted containers. An
 * upload packs the cached plain file into a container beside it and puts that container at a
 * storage path built from the case, version and document ids. A download writes the stored
 * container beside the target file, unpacks it there and deletes the container. Packing and
 * unpacking run on the QtConcurrent pool, with their failures carried back as values and rethrown
 * in the awaiting coroutine, and the key comes from DocumentKey, whose loader can be replaced.
 */
#include "dbservices.h"
#include "documentcache.h"
#include "documentkey.h"
#include "servicesupport_p.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <client/storage/storage.h>
#include <db_services/clock/clock.h>
#include <db_services/container/documentcachepath.h>
#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <db_services/container/storageobjectpath.h>
#include <optional>

using namespace services_p;
using qv::services::DocumentCachePath;
using qv::services::DocumentContainerError;
using qv::services::EncryptedDocumentFile;
using qv::services::StorageObjectPath;

namespace {

// The container work reads and writes whole documents, so it runs in the worker pool; its
// failure travels back to the coroutine as a value and is thrown there.

using WorkerFailure = std::optional<DocumentContainerError>;

// Runs the work and turns a thrown error into a value: a DocumentContainerError is returned as is,
// any other std::exception becomes a FileAccess error carrying its message, and success gives an
// empty optional.
template<typename Work>
WorkerFailure failureOf(Work work)
{
    try {
        work();
    } catch (const DocumentContainerError &error) {
        return error;
    } catch (const std::exception &error) {
        return DocumentContainerError(DocumentContainerError::Reason::FileAccess,
                                      QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

WorkerFailure packNow(QString cacheFile, QString containerFile, QByteArray key, QDateTime packedAt)
{
    // The lambda runs before packNow returns, so capturing the parameters by reference is enough.
    return failureOf([&] { EncryptedDocumentFile::pack(cacheFile, containerFile, key, packedAt); });
}

WorkerFailure unpackNow(QString containerFile, QString targetFile, QByteArray key)
{
    return failureOf([&] { EncryptedDocumentFile::unpackToFile(containerFile, targetFile, key); });
}

QCoro::Task<> packInWorker(QString cacheFile, QString containerFile, QByteArray key,
                           QDateTime packedAt)
{
    // Awaits the pool's future without blocking the coroutine's thread, then rethrows the failure
    // there so the caller's try block sees it.
    const WorkerFailure failure =
        co_await QtConcurrent::run(packNow, cacheFile, containerFile, key, packedAt);
    if (failure)
        throw *failure;
}

QCoro::Task<> unpackInWorker(QString containerFile, QString targetFile, QByteArray key)
{
    const WorkerFailure failure =
        co_await QtConcurrent::run(unpackNow, containerFile, targetFile, key);
    if (failure)
        throw *failure;
}

/// A name from a stored record must stay one file inside the folder it is joined to.
void checkPlainFileName(const QString &fileName)
{
    // Example: "report.pdf" passes, while "..", "a/b", "c:x" and an empty name are rejected, so
    // the joined path stays inside the folder.
    const bool unsafe = fileName.isEmpty() || fileName == QLatin1String(".") ||
                        fileName == QLatin1String("..") || fileName.contains(QLatin1Char('/')) ||
                        fileName.contains(QLatin1Char('\\')) ||
                        fileName.contains(QLatin1Char(':')) || fileName.contains(QChar(0));
    if (unsafe)
        throw ServiceError(
            QStringLiteral("Invalid file name for the document cache: \"%1\"").arg(fileName));
}

// A container that is already gone is accepted, but one that exists and cannot be deleted throws.
void removeContainerFile(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw ServiceError(QStringLiteral("Could not delete %1").arg(path));
}

} // namespace

QByteArray DBServices::encryptionKey()
{
    return DocumentKey::bytes();
}

void DBServices::setEncryptionKeyLoader(std::function<QByteArray()> loader)
{
    DocumentKey::setLoader(std::move(loader));
}

// Uses the current time as the packing time, whereas sendVersion calls uploadFileAt directly to
// share its own timestamp.
QCoro::Task<QString> DBServices::uploadFile(QString appDirectory, QString caseId, QString versionId,
                                            QVVersionDocument document)
{
    co_return co_await uploadFileAt(std::move(appDirectory), std::move(caseId),
                                    std::move(versionId), std::move(document), Clock::now());
}

QCoro::Task<QString> DBServices::uploadFileAt(QString appDirectory, QString caseId,
                                              QString versionId, QVVersionDocument document,
                                              qv::Timestamp packedAt)
{
    const QString cacheFile = DocumentCache::filePath(
        appDirectory, caseId, versionId, document.versionDocumentId, document.extension);
    const QString containerFile = DocumentCachePath::containerPath(cacheFile);
    const QByteArray key = encryptionKey();
    // Packing must finish before the upload reads the container file.
    co_await packInWorker(cacheFile, containerFile, key, packedAt.toLocalDateTime());

    const QString objectPath = StorageObjectPath::forDocument(
        caseId, versionId, document.versionDocumentId, document.extension);
    // The container file stays on disk here, and sendVersion deletes it after recording the
    // reference.
    co_await qv::client::Storage::instance().putFile(objectPath, containerFile);
    co_return objectPath;
}

QCoro::Task<> DBServices::downloadFile(QString reference, QString folder, QString fileName)
{
    FailureReport report(QStringLiteral("downloadFile"), caughtIn("downloadFile"));
    report.addCustomKey(QStringLiteral("Reference"), reference);
    try {
        // The name is checked before the folder is created, so a rejected name leaves nothing
        // behind.
        checkPlainFileName(fileName);
        DocumentCache::makeFolder(folder);
        const QString targetFile = DocumentCachePath::join(folder, fileName);
        const QString containerFile = DocumentCachePath::containerPath(targetFile);
        const QByteArray key = encryptionKey();

        // The encrypted download lands beside the target and is unpacked only once it is complete,
        // then removed after the plain file is written.
        co_await qv::client::Storage::instance().writeToFile(reference, containerFile);
        co_await unpackInWorker(containerFile, targetFile, key);
        removeContainerFile(containerFile);
    } catch (...) {
        // Failures are reported and not rethrown, so the task finishes the same way whether or not
        // the file arrived.
        report.send(currentErrorText());
    }
}
