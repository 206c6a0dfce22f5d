/*
 * Provides in-memory test doubles for the document-action service and prompt interfaces, plus two
 * record makers. FakeActionServices answers queries from its public versions and documents maps,
 * writes stored bytes to disk on download, and turns a PDF into a text file by prefixing its
 * content. Each of its overrides appends one line describing the call to calls, so tests can
 * assert order and arguments. ScriptedActionPrompts returns whatever answers the test preset and
 * logs each request. Tests fill the public fields before running an action, then read calls,
 * fileRequests and folderRequests.
 */
#include "documentactions_fakes.h"

#include <QDir>
#include <QFile>

QCoro::Task<QList<QVVersion>> FakeActionServices::findManyVersionsBycaseId(QString caseId)
{
    calls.append(QStringLiteral("versions ") + caseId);
    // A copy: QCoro moves from an lvalue that is co_returned.
    QList<QVVersion> copy = versions;
    co_return copy;
}

QCoro::Task<QList<QVVersionDocument>>
FakeActionServices::findManyVersionDocuments(QString versionId)
{
    calls.append(QStringLiteral("documents ") + versionId);
    // value() yields an empty list for a version id that is not in the map, so an unknown version
    // reads as having no documents.
    co_return documents.value(versionId);
}

QCoro::Task<> FakeActionServices::downloadFile(QString reference, QString folder, QString fileName)
{
    calls.append(QStringLiteral("download %1 %2 %3").arg(reference, folder, fileName));
    // An unknown reference writes nothing, which lets tests simulate a failed download: the call
    // is still logged but no file appears.
    if (!stored.contains(reference))
        co_return;
    // mkpath creates the target folder and any missing parents; the file is then named by fileName
    // alone inside it.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(fileName));
    if (file.open(QIODevice::WriteOnly))
        file.write(stored.value(reference));
}

QCoro::Task<bool> FakeActionServices::convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                                      QString documentId)
{
    calls.append(QStringLiteral("convert %1 %2 %3").arg(pdfFile, outputPrefix, documentId));
    QFile pdf(pdfFile);
    // A document id listed in failingConversions, or an unreadable input PDF, returns false before
    // any output file is created.
    if (failingConversions.contains(documentId) || !pdf.open(QIODevice::ReadOnly))
        co_return false;
    // The output path is prefix plus id plus .txt with no separator added, so prefix "/c/v1/" and
    // id "d1" give "/c/v1/d1.txt"; any separator must already be in the prefix.
    QFile text(outputPrefix + documentId + QStringLiteral(".txt"));
    if (!text.open(QIODevice::WriteOnly))
        co_return false;
    // The text is the literal "text of " followed by the raw PDF bytes, so tests can tell which
    // PDF produced it.
    text.write("text of " + pdf.readAll());
    co_return true;
}

QCoro::Task<> FakeActionServices::updateDocumentFromOS(QList<PickedFile> files, QString caseId,
                                                       QString versionId,
                                                       QVVersionDocument document,
                                                       QString appDirectory)
{
    QStringList paths;
    for (const PickedFile &file : files)
        paths.append(file.path);
    // Picked paths are joined with commas, so one file yields just its path, as in "update
    // /home/u/budget2.xlsx case1 v4 d4 " followed by the app directory.
    calls.append(QStringLiteral("update %1 %2 %3 %4 %5")
                     .arg(paths.join(QLatin1Char(',')), caseId, versionId,
                          document.versionDocumentId, appDirectory));
    co_return;
}

QCoro::Task<> FakeActionServices::deleteVersionDocument(QVVersionDocument document)
{
    calls.append(QStringLiteral("delete ") + document.versionDocumentId);
    co_return;
}

QCoro::Task<> FakeActionServices::undeleteVersionDocument(QVVersionDocument document)
{
    calls.append(QStringLiteral("undelete ") + document.versionDocumentId);
    co_return;
}

QStringList FakeActionServices::callsOf(const QString &prefix) const
{
    QStringList found;
    for (const QString &call : calls) {
        // The prefix must be followed by a space, so "convert" matches "convert a b c" but
        // "download" does not match a call beginning "downloads".
        if (call.startsWith(prefix + QLatin1Char(' ')))
            found.append(call);
    }
    return found;
}

QCoro::Task<std::optional<PickedFile>> ScriptedActionPrompts::pickFile(QString title,
                                                                       QStringList extensions)
{
    fileRequests.append({title, extensions});
    // The answer is copied into a local before co_return, as with the version list above, so
    // fileAnswer stays set for later calls.
    std::optional<PickedFile> answer = fileAnswer;
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedActionPrompts::pickFolder(QString title)
{
    folderRequests.append(title);
    std::optional<QString> answer = folderAnswer;
    co_return answer;
}

QVVersion makeVersion(const QString &id, qint64 publishedSeconds, bool draft)
{
    QVVersion version;
    version.versionId = id;
    version.caseId = QStringLiteral("case1");
    // Seconds are multiplied by 1'000'000 before the timestamp is constructed, so 400 becomes
    // 400000000.
    version.published = qv::Timestamp(publishedSeconds * 1'000'000);
    version.draft = draft;
    return version;
}

QVVersionDocument makeDocument(const QString &id, const QString &versionId, const QString &origin,
                               qint64 status, const QString &extension, const QString &name)
{
    QVVersionDocument document;
    document.versionDocumentId = id;
    document.caseId = QStringLiteral("case1");
    document.versionId = versionId;
    document.name = name;
    document.extension = extension;
    // The reference is derived from the id, so "d4" gives "ref-d4"; this is the key tests use in
    // FakeActionServices::stored.
    document.reference = QStringLiteral("ref-") + id;
    document.origin = origin;
    document.status = status;
    // orgStatus starts equal to status.
    document.orgStatus = status;
    return document;
}
