#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_services/pickedfile.h>

/// The service operations the document actions run. The application uses
/// ServiceDocumentActions, which forwards to the service object; tests use a fake.
///
/// Like the service object's, every operation reports its own failures and completes with a
/// neutral result (an empty list, false, nothing done); none throws.
class DocumentActionServices
{
public:
    virtual ~DocumentActionServices() = default;

    /// Every version of the case, drafts included, whoever takes part in them.
    virtual QCoro::Task<QList<QVVersion>> findManyVersionsBycaseId(QString caseId) = 0;
    /// Every document record of the version.
    virtual QCoro::Task<QList<QVVersionDocument>> findManyVersionDocuments(QString versionId) = 0;
    /// Leaves the decrypted document stored under reference in folder/fileName, creating the
    /// folder when needed; leaves no file there when it fails.
    virtual QCoro::Task<> downloadFile(QString reference, QString folder, QString fileName) = 0;
    /// Writes the text of pdfFile to outputPrefix + documentId + ".txt"; true once written.
    virtual QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                              QString documentId) = 0;
    /// Replaces the draft document's file (record and cache copy) with the picked file.
    virtual QCoro::Task<> updateDocumentFromOS(QList<PickedFile> files, QString caseId,
                                               QString versionId, QVVersionDocument document,
                                               QString appDirectory) = 0;
    /// Marks the record removed.
    virtual QCoro::Task<> deleteVersionDocument(QVVersionDocument document) = 0;
    /// Gives the record back the status it was created with.
    virtual QCoro::Task<> undeleteVersionDocument(QVVersionDocument document) = 0;
};
