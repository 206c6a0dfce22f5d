#include "summaryexport.h"

#include "summarynames.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_schema/qvversiondocument.h>
#include <db_services/dbservices.h>
#include <db_services/documentcache.h>
#include <db_services/serviceerror.h>

namespace {

/// What a worker step gives back: its bytes, or the text of its failure.
struct WorkerResult
{
    QByteArray bytes;
    QString error;
};

WorkerResult readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    WorkerResult result{file.readAll(), {}};
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString()};
    return result;
}

// TEMPORARY until the service's download lands.
template<typename Services>
QCoro::Task<> download(Services *services, QString reference, QString folder, QString fileName)
{
    if constexpr (requires { services->downloadFile(reference, folder, fileName); }) {
        QCoro::Task<> downloading = services->downloadFile(reference, folder, fileName);
        co_await downloading;
    }
}

QCoro::Task<QByteArray> cachedDocument(DBServices *services, QString appDirectory, QString caseId,
                                       QString versionId, QVVersionDocument document)
{
    const QString shownName = SummaryNames::documentEntryName(document.name, document.extension);
    if (appDirectory.isEmpty() || appDirectory == noneMarker)
        throw ServiceError(QStringLiteral("The document folder is not known, so \"") + shownName +
                           QStringLiteral("\" cannot be read."));
    const QString folder = DocumentCache::versionFolder(appDirectory, caseId, versionId);
    const QString path = DocumentCache::filePath(appDirectory, caseId, versionId,
                                                 document.versionDocumentId, document.extension);
    if (!QFileInfo::exists(path)) {
        QCoro::Task<> downloading =
            download(services, document.reference, folder, QFileInfo(path).fileName());
        co_await downloading;
    }
    QFuture<WorkerResult> reading = QtConcurrent::run(readWhole, path);
    const WorkerResult read = co_await reading;
    if (!read.error.isEmpty())
        throw ServiceError(QStringLiteral("The document \"") + shownName +
                           QStringLiteral("\" could not be read: ") + read.error);
    co_return read.bytes;
}

bool exported(const QVVersionDocument &document)
{
    return document.status == ChangeStatus::added || document.status == ChangeStatus::modified;
}

} // namespace

void SummaryExport::sortByPublished(QList<QVVersion> &versions)
{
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
    archive.add(SummaryNames::entryPath({folder, folder + QStringLiteral(".pdf")}), report);

    QCoro::Task<QList<QVVersion>> reading = services->findManyVersionsBycaseId(qvCase.caseId);
    QList<QVVersion> versions = co_await reading;
    sortByPublished(versions);
    int number = 1;
    for (const QVVersion &version : versions) {
        if (!version.participants.contains(userId))
            continue;
        const QString versionFolder = SummaryNames::versionFolderName(number, version);
        QCoro::Task<QList<QVVersionDocument>> listing =
            services->findManyVersionDocuments(version.versionId);
        const QList<QVVersionDocument> documents = co_await listing;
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

QCoro::Task<QByteArray> SummaryExport::encode(SummaryArchive archive)
{
    QFuture<WorkerResult> encoding = QtConcurrent::run([archive = std::move(archive)] {
        try {
            return WorkerResult{archive.encode(), {}};
        } catch (const ServiceError &error) {
            return WorkerResult{{}, error.message()};
        }
    });
    const WorkerResult encoded = co_await encoding;
    if (!encoded.error.isEmpty())
        throw ServiceError(encoded.error);
    co_return encoded.bytes;
}

QCoro::Task<> SummaryExport::write(QString path, QByteArray bytes)
{
    QFuture<QString> writing = QtConcurrent::run([path, bytes] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        if (file.write(bytes) != bytes.size() || !file.commit())
            return file.errorString();
        return QString();
    });
    const QString error = co_await writing;
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("The archive could not be written to ") + path +
                           QStringLiteral(": ") + error);
}
