/*
 * Implements each DocumentActionServices operation by moving its arguments into the method of the
 * same name on DBServices::instance(). It returns that method's task as it is, without awaiting
 * it. The caller's co_await therefore receives the service task's result, or its exception,
 * directly. No state is kept here, and the service object is looked up afresh on each call.
 */
#include "servicedocumentactions.h"

#include <db_services/dbservices.h>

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
    return DBServices::instance().downloadFile(std::move(reference), std::move(folder),
                                               std::move(fileName));
}

// The bool is whatever the service's conversion reports; this class does not check or change it.
QCoro::Task<bool> ServiceDocumentActions::convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                                          QString documentId)
{
    return DBServices::instance().convertPdfToTxt(std::move(pdfFile), std::move(outputPrefix),
                                                  std::move(documentId));
}

// Every argument, including the picked files and the app directory, is passed through unchanged.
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
