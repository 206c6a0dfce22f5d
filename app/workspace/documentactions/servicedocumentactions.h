/*
 * Declares the implementation of DocumentActionServices that uses the service object. It has no
 * members of its own. DocumentPane's default constructor creates one and shares it between the
 * pane model, which uses it for downloads when opening, and the document actions.
 */
#pragma once

#include "documentactionservices.h"

/// The document actions' service operations on the service object (DBServices::instance()).
class ServiceDocumentActions : public DocumentActionServices
{
public:
    QCoro::Task<QList<QVVersion>> findManyVersionsBycaseId(QString caseId) override;
    QCoro::Task<QList<QVVersionDocument>> findManyVersionDocuments(QString versionId) override;
    QCoro::Task<> downloadFile(QString reference, QString folder, QString fileName) override;
    QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                      QString documentId) override;
    // files are the ones chosen through the prompts; the other arguments come from the workspace
    // context.
    QCoro::Task<> updateDocumentFromOS(QList<PickedFile> files, QString caseId, QString versionId,
                                       QVVersionDocument document, QString appDirectory) override;
    QCoro::Task<> deleteVersionDocument(QVVersionDocument document) override;
    QCoro::Task<> undeleteVersionDocument(QVVersionDocument document) override;
};
