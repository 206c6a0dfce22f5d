#include "servicedocumentactions.h"

#include "documentactionslog_p.h"

#include <db_services/conversion/pdfconversion.h>
#include <db_services/dbservices.h>

namespace {

// The service object gains its download and its forwarded conversion in their own change;
// until then a download leaves no file (as a failed one does) and the conversion client is
// called directly.
template<typename Services>
QCoro::Task<> download(Services *services, QString reference, QString folder, QString fileName)
{
    if constexpr (requires { services->downloadFile(reference, folder, fileName); }) {
        QCoro::Task<> downloading = services->downloadFile(reference, folder, fileName);
        co_await downloading;
    } else {
        qCWarning(lcDocumentActions)
            << "No document download in this build; not fetched:" << fileName;
    }
}

template<typename Services>
QCoro::Task<bool> convert(Services *services, QString pdfFile, QString outputPrefix,
                          QString documentId)
{
    if constexpr (requires { services->convertPdfToTxt(pdfFile, outputPrefix, documentId); }) {
        QCoro::Task<bool> converting = services->convertPdfToTxt(pdfFile, outputPrefix, documentId);
        co_return co_await converting;
    } else {
        QCoro::Task<bool> converting =
            PdfConversion::convertPdfToTxt(pdfFile, outputPrefix, documentId);
        co_return co_await converting;
    }
}

} // namespace

QCoro::Task<QList<QVVersion>> ServiceDocumentActions::findManyVersionsBycaseId(QString caseId)
{
    return DBServices::instance().findManyVersionsBycaseId(std::move(caseId));
}

QCoro::Task<QList<QVVersionDocument>>
ServiceDocumentActions::findManyVersionDocuments(QString versionId)
{
    return DBServices::instance().findManyVersionDocuments(std::move(versionId));
}

QCoro::Task<> ServiceDocumentActions::downloadFile(QString reference, QString folder,
                                                   QString fileName)
{
    return download(&DBServices::instance(), std::move(reference), std::move(folder),
                    std::move(fileName));
}

QCoro::Task<bool> ServiceDocumentActions::convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                                          QString documentId)
{
    return convert(&DBServices::instance(), std::move(pdfFile), std::move(outputPrefix),
                   std::move(documentId));
}

QCoro::Task<> ServiceDocumentActions::updateDocumentFromOS(QList<PickedFile> files, QString caseId,
                                                           QString versionId,
                                                           QVVersionDocument document,
                                                           QString appDirectory)
{
    return DBServices::instance().updateDocumentFromOS(std::move(files), std::move(caseId),
                                                       std::move(versionId), std::move(document),
                                                       std::move(appDirectory));
}

QCoro::Task<> ServiceDocumentActions::deleteVersionDocument(QVVersionDocument document)
{
    return DBServices::instance().deleteVersionDocument(std::move(document));
}

QCoro::Task<> ServiceDocumentActions::undeleteVersionDocument(QVVersionDocument document)
{
    return DBServices::instance().undeleteVersionDocument(std::move(document));
}
