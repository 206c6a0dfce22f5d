#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <compare_files/screens/comparisonopener.h>
#include <workspace/documentactions/documentactionprompts.h>
#include <workspace/documentactions/documentactionservices.h>

/// The service operations over records and stored files held in memory; every call is logged
/// as one line ("versions caseId", "documents versionId", "download reference folder name",
/// "convert pdfFile outputPrefix documentId", "update ...", "delete id", "undelete id").
class FakeActionServices : public DocumentActionServices
{
public:
    QList<QVVersion> versions;
    QMap<QString, QList<QVVersionDocument>> documents; ///< by version id
    QMap<QString, QByteArray> stored;                  ///< file content by reference
    QSet<QString> failingConversions;                  ///< document ids whose PDF fails
    QStringList calls;

    QCoro::Task<QList<QVVersion>> findManyVersionsBycaseId(QString caseId) override;
    QCoro::Task<QList<QVVersionDocument>> findManyVersionDocuments(QString versionId) override;
    QCoro::Task<> downloadFile(QString reference, QString folder, QString fileName) override;
    QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                      QString documentId) override;
    QCoro::Task<> updateDocumentFromOS(QList<PickedFile> files, QString caseId, QString versionId,
                                       QVVersionDocument document, QString appDirectory) override;
    QCoro::Task<> deleteVersionDocument(QVVersionDocument document) override;
    QCoro::Task<> undeleteVersionDocument(QVVersionDocument document) override;

    /// The calls that start with prefix ("download", "convert").
    QStringList callsOf(const QString &prefix) const;
};

/// Answers the file and folder dialogs from the test and records what the actions said.
class ScriptedActionPrompts : public DocumentActionPrompts
{
public:
    std::optional<PickedFile> fileAnswer;
    std::optional<QString> folderAnswer;
    QList<QPair<QString, QStringList>> fileRequests; ///< title and extensions
    QStringList folderRequests;
    QStringList messages;

    QCoro::Task<std::optional<PickedFile>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title) override;
    void showShortMessage(const QString &text) override { messages.append(text); }
    QWidget *dialogContext() const override { return nullptr; }
};

/// Keeps every comparison the launcher opens.
class RecordingOpener : public ComparisonOpener
{
public:
    QList<QPair<ComparisonScreenKind, DocComparisonInfo>> opened;

    void open(ComparisonScreenKind kind, DocComparisonInfo info) override
    {
        opened.append({kind, std::move(info)});
    }
};

/// Record makers for the tests.
QVVersion makeVersion(const QString &id, qint64 publishedSeconds, bool draft = false);
QVVersionDocument makeDocument(const QString &id, const QString &versionId, const QString &origin,
                               qint64 status, const QString &extension = QStringLiteral("txt"),
                               const QString &name = QStringLiteral("report"));
