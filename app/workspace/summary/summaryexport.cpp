/*
 * Gathers the case summary archive and writes it to disk. collect puts the report in first, then
 * lists the case's versions oldest first. For each version the user takes part in, it fetches the
 * added and modified documents through cachedDocument, which downloads a document into the cache
 * only when it is missing there. A document that cannot be read aborts the whole collection with a
 * ServiceError. write stores the encoded archive through a save file.
 */
#include "summaryexport.h"

#include "summarynames.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_schema/qvversiondocument.h>
#include <db_services/dbservices.h>
#include <db_services/documentcache.h>
#include <db_services/serviceerror.h>

namespace {

/// The file's bytes; an empty error text when it was read whole.
QByteArray readWhole(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    QByteArray bytes = file.readAll();
    // readAll can stop early on a read error and still return the partial bytes, so the device's
    // error state decides.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return {};
    }
    return bytes;
}

// Reads a document from its cached path under appDirectory, downloading it into that folder first
// when the file is absent.
QCoro::Task<QByteArray> cachedDocument(DBServices *services, QString appDirectory, QString caseId,
                                       QString versionId, QVVersionDocument document)
{
    const QString shownName = SummaryNames::documentEntryName(document.name, document.extension);
    // An empty or marker directory means the cache path cannot be built, so nothing is downloaded
    // either.
    if (appDirectory.isEmpty() || appDirectory == noneMarker)
        throw ServiceError(QStringLiteral("The document folder is not known, so \"") + shownName +
                           QStringLiteral("\" cannot be read."));
    const QString folder = DocumentCache::versionFolder(appDirectory, caseId, versionId);
    const QString path = DocumentCache::filePath(appDirectory, caseId, versionId,
                                                 document.versionDocumentId, document.extension);
    // A file already present is read as it is, without downloading again.
    if (!QFileInfo::exists(path)) {
        QCoro::Task<> downloading =
            services->downloadFile(document.reference, folder, QFileInfo(path).fileName());
        co_await downloading;
    }
    QString error;
    QByteArray bytes = readWhole(path, error);
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("The document \"") + shownName +
                           QStringLiteral("\" could not be read: ") + error);
    co_return bytes;
}

// Only added or modified documents go into the archive; any other status is left out.
bool exported(const QVVersionDocument &document)
{
    return document.status == ChangeStatus::added || document.status == ChangeStatus::modified;
}

} // namespace

void SummaryExport::sortByPublished(QList<QVVersion> &versions)
{
    // The stable sort keeps the database order for versions with equal publication times.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const QVVersion &left, const QVVersion &right) {
                         return left.published < right.published;
                     });
}

QCoro::Task<SummaryArchive> SummaryExport::collect(DBServices *services, QVCase qvCase,
                                                   QString userId, QString appDirectory,
                                                   QByteArray report)
{
    const QString folder = SummaryNames::caseFolderName(qvCase.name);
    SummaryArchive archive;
    // The report comes first, as "<case folder>/<case folder>.pdf".
    archive.add(SummaryNames::entryPath({folder, folder + QStringLiteral(".pdf")}), report);

    QCoro::Task<QList<QVVersion>> reading = services->findManyVersionsBycaseId(qvCase.caseId);
    QList<QVVersion> versions = co_await reading;
    sortByPublished(versions);
    // Counts every version the user takes part in, drafts included, so the numbers stay the same
    // whether or not a version is a draft.
    int number = 1;
    for (const QVVersion &version : versions) {
        if (!version.participants.contains(userId))
            continue;
        const QString versionFolder = SummaryNames::versionFolderName(number, version);
        QCoro::Task<QList<QVVersionDocument>> listing =
            services->findManyVersionDocuments(version.versionId);
        const QList<QVVersionDocument> documents = co_await listing;
        // A draft keeps its number but adds no entries, and with no folder entries it leaves no
        // folder in the archive.
        if (!version.draft) {
            for (const QVVersionDocument &document : documents) {
                if (!exported(document))
                    continue;
                QCoro::Task<QByteArray> fetching = cachedDocument(
                    services, appDirectory, qvCase.caseId, version.versionId, document);
                const QByteArray content = co_await fetching;
                const QString name =
                    SummaryNames::documentEntryName(document.name, document.extension);
                archive.add(SummaryNames::entryPath({folder, versionFolder, name}), content);
            }
        }
        ++number;
    }
    co_return archive;
}

void SummaryExport::write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit; without commit the
    // temporary file is dropped.
    QSaveFile file(path);
    QString error;
    // A short write skips commit, so the existing file stays untouched.
    if (!file.open(QIODevice::WriteOnly))
        error = file.errorString();
    else if (file.write(bytes) != bytes.size() || !file.commit())
        error = file.errorString();
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("The archive could not be written to ") + path +
                           QStringLiteral(": ") + error);
}
