/*
 * Manages document records in "versiondocuments" and their copies in the local cache. The two OS
 * paths write the record first, then copy the picked file into the version's cache folder and mark
 * it read-only; every picked file has its own report, so one failure does not stop the rest.
 * Delete and undelete only switch the record's status between removed and orgStatus, and leave
 * cache files in place. orgStatus records how a document entered the draft, and the update and
 * undelete paths decide by it.
 */
#include "dbservices.h"
#include "documentcache.h"
#include "documentfilename.h"
#include "servicesupport_p.h"

#include <QCoroProcess>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <client/database/firestore.h>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>

using namespace services_p;
using qv::Value;
using qv::ValueMap;

namespace {

Q_LOGGING_CATEGORY(lcDocuments, "quorvel.services.documents", QtInfoMsg)

const QString versionDocumentsCollection = QStringLiteral("versiondocuments");

} // namespace

QCoro::Task<> DBServices::newFilesFromOS(QList<PickedFile> files, QString caseId, QString versionId,
                                         QString appDirectory)
{
    for (const PickedFile &file : std::as_const(files)) {
        FailureReport report(QStringLiteral("newFilesFromOS"), caughtIn("newFilesFromOS"));
        report.addCustomKey(QStringLiteral("caseId"), caseId)
            .addCustomKey(QStringLiteral("versionId"), versionId);
        const DocumentFileName fileName = DocumentFileName::split(file.name);
        try {
            auto target = m_database->collection(versionDocumentsCollection).doc();
            QVVersionDocument document;
            document.versionDocumentId = target.id();
            document.caseId = caseId;
            document.versionId = versionId;
            document.name = fileName.name;
            document.extension = fileName.extension;
            document.reference = noneMarker;
            document.created = Clock::now();
            document.lastUpdated = Clock::now();
            document.size = file.size;
            // A new document is its own origin; reference stays noneMarker until an upload stores
            // one, and status and orgStatus both start as added.
            document.origin = document.versionDocumentId;
            document.status = ChangeStatus::added;
            document.orgStatus = ChangeStatus::added;
            const ValueMap stored = document.toJson();
            // The record is written before the copy, so a later failure in this iteration leaves
            // the record in place.
            co_await target.set(stored);

            // The cache file is named after the record id and the extension, not the picked name,
            // so two picked files with the same name do not collide.
            const QString cachePath = DocumentCache::filePath(
                appDirectory, caseId, versionId, document.versionDocumentId, document.extension);
            DocumentCache::makeFolder(
                DocumentCache::versionFolder(appDirectory, caseId, versionId));
            co_await DocumentCache::copyFile(file.path, cachePath);
            co_await denyWriteAccessToDocument(cachePath);
        } catch (...) {
            report.send(currentErrorText());
        }
    }
}

QCoro::Task<> DBServices::updateDocumentFromOS(QList<PickedFile> files, QString caseId,
                                               QString versionId, QVVersionDocument document,
                                               QString appDirectory)
{
    // Every picked file is applied to the same document, one after another.
    for (const PickedFile &file : std::as_const(files)) {
        FailureReport report(QStringLiteral("updateDocumentsFromOS"),
                             caughtIn("updateDocumentFromOS"));
        report.addCustomKey(QStringLiteral("App Directory"), appDirectory)
            .addCustomKey(QStringLiteral("caseId"), caseId)
            .addCustomKey(QStringLiteral("versionId"), versionId)
            .addCustomKey(QStringLiteral("versionDocumentId"), document.versionDocumentId);
        try {
            // Only a document added within this draft has its old cache file removed here, because
            // the new copy may carry another extension and so land at a different path.
            if (document.orgStatus == ChangeStatus::added) {
                DocumentCache::removeFile(DocumentCache::filePath(appDirectory, caseId, versionId,
                                                                  document.versionDocumentId,
                                                                  document.extension));
            }
            // Name and extension stay; the size follows the file, since the tooltip and the
            // storage figures and plan limits add it up.
            ValueMap changes;
            // The check is on orgStatus: a carried-over unchanged document becomes modified and
            // gets a new lastUpdated. An added document stays added, and the size is written in
            // every case.
            if (document.orgStatus == ChangeStatus::unchanged) {
                changes.insert(QStringLiteral("status"), ChangeStatus::modified);
                changes.insert(QStringLiteral("lastUpdated"), Clock::now());
            }
            changes.insert(QStringLiteral("size"), file.size);
            co_await m_database->collection(versionDocumentsCollection)
                .doc(document.versionDocumentId)
                .update(changes);
            // The extension is whatever follows the last dot: "archive.tar.gz" gives "gz", and a
            // name with no dot gives noneMarker. The record's stored extension is not rewritten.
            const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
            const QString extension = dot < 0 ? QString(noneMarker) : file.name.mid(dot + 1);
            const QString cachePath = DocumentCache::filePath(
                appDirectory, caseId, versionId, document.versionDocumentId, extension);
            DocumentCache::makeFolder(
                DocumentCache::versionFolder(appDirectory, caseId, versionId));
            co_await DocumentCache::copyFile(file.path, cachePath);
            co_await denyWriteAccessToDocument(cachePath);
        } catch (...) {
            report.send(currentErrorText());
        }
    }
}

QCoro::Task<> DBServices::denyWriteAccessToDocument(QString path)
{
#ifdef Q_OS_WIN
    // The file attribute is what other programs honour on this platform. The path is one
    // argument of its own, never seen by a shell; exit code and output do not matter.
    QProcess process;
    const QStringList arguments{QStringLiteral("+r"), path};
    // Windows only: failing to start attrib throws to the caller, and waitForFinished(-1) waits
    // with no timeout.
    process.start(QStringLiteral("attrib"), arguments);
    if (!co_await qCoro(process).waitForStarted())
        throw ServiceError(QStringLiteral("Could not start attrib: ") + process.errorString());
    co_await qCoro(process).waitForFinished(-1);
#else
    // Read-only for the owner and closed to everyone else: the file is a decrypted document.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser))
        qCDebug(lcDocuments) << "could not mark read-only:" << path;
    co_return;
#endif
}

QCoro::Task<> DBServices::deleteVersionDocument(QVVersionDocument document)
{
    FailureReport report(QStringLiteral("deleteVersionDocument"),
                         caughtIn("deleteVersionDocument"));
    report.addCustomKey(QStringLiteral("versionDocumentId"), document.versionDocumentId);
    try {
        ValueMap changes;
        // The record stays in the collection with status removed, which lets
        // undeleteVersionDocument bring it back.
        changes.insert(QStringLiteral("status"), ChangeStatus::removed);
        co_await m_database->collection(versionDocumentsCollection)
            .doc(document.versionDocumentId)
            .update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<> DBServices::undeleteVersionDocument(QVVersionDocument document)
{
    FailureReport report(QStringLiteral("undeleteVersionDocument"),
                         caughtIn("undeleteVersionDocument"));
    report.addCustomKey(QStringLiteral("versionDocumentId"), document.versionDocumentId);
    try {
        ValueMap changes;
        // The status goes back to orgStatus, the status the document entered the draft with, e.g.
        // added for a file attached in this draft.
        changes.insert(QStringLiteral("status"), document.orgStatus);
        co_await m_database->collection(versionDocumentsCollection)
            .doc(document.versionDocumentId)
            .update(changes);
    } catch (...) {
        report.send(currentErrorText());
    }
}

QCoro::Task<QList<QVVersionDocument>> DBServices::findManyVersionDocuments(QString versionId)
{
    FailureReport report(QStringLiteral("findManyVersionDocuments"),
                         caughtIn("findManyVersionDocuments"));
    report.addCustomKey(QStringLiteral("versionId"), versionId);
    try {
        // Records come back in the database's order; an empty list means either none or a reported
        // failure.
        const auto query = m_database->collection(versionDocumentsCollection)
                               .whereEqualTo(QStringLiteral("versionId"), versionId);
        const auto snapshot = co_await query.get();
        co_return readAll<QVVersionDocument>(snapshot);
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return QList<QVVersionDocument>();
}
