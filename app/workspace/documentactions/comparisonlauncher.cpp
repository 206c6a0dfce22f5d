/*
 * Runs a document comparison as a chain of coroutines. compare() guards compareNow(), which finds
 * the older counterpart, works out both cache paths and fetches any missing file. It then either
 * opens the screen chosen by the extension or hands the pair to showTextComparison() to be
 * converted to text first. All outside work goes through the services, prompts and opener passed
 * in, and the busy mark surrounds only the text conversion.
 */
#include "comparisonlauncher.h"

#include "counterpartsearch.h"
#include "documentactionprompts.h"
#include "documentactionservices.h"
#include "documentactionslog_p.h"

#include <QDir>
#include <QFileInfo>
#include <compare_files/screens/comparisonopener.h>
#include <compare_files/screens/comparisonscreenkind.h>
#include <db_services/documentcache.h>
#include <db_services/serviceerror.h>
#include <dialogs/shareddialogs.h>
#include <exception>
#include <localisation/localisation.h>

ComparisonLauncher::ComparisonLauncher(DocumentActionServices *services,
                                       DocumentActionPrompts *prompts, ComparisonOpener *opener,
                                       BusyMark busyMark)
    : m_services(services)
    , m_prompts(prompts)
    , m_opener(opener)
    , m_busyMark(std::move(busyMark))
{}

// Matches what convertPdfToTxt writes when it is given the folder plus a separator as its prefix:
// folder "c/v1" and id "d7" give "c/v1" + separator + "d7.txt".
QString ComparisonLauncher::textFilePath(const QString &versionFolder,
                                         const QString &versionDocumentId)
{
    return versionFolder + QDir::separator() + versionDocumentId + QStringLiteral(".txt");
}

QCoro::Task<> ComparisonLauncher::compare(WorkspaceDocumentContext context,
                                          QVVersionDocument document)
{
    try {
        // Anything the comparison throws ends here as a log line, so callers can start compare()
        // without handling errors.
        co_await compareNow(std::move(context), std::move(document));
    } catch (const ServiceError &error) {
        // Ids and extensions come from records other people write; one that cannot name a
        // cache file ends the comparison.
        qCWarning(lcDocumentActions) << "Comparison not started:" << error.message();
    } catch (const std::exception &error) {
        qCWarning(lcDocumentActions) << "Comparison failed:" << error.what();
    }
}

QCoro::Task<> ComparisonLauncher::compareNow(WorkspaceDocumentContext context,
                                             QVVersionDocument document)
{
    DocComparisonInfo info;
    info.newVersionDocument = document;
    // The new side is always the given document in the current version; the old side is filled in
    // from the counterpart.
    info.newVersion = context.currentVersion;

    const std::optional<Counterpart> counterpart = co_await CounterpartSearch::find(
        m_services, context.selectedCaseId, context.selectedVersionId, document.origin);
    if (!counterpart) {
        qCDebug(lcDocumentActions) << "No older counterpart of" << document.versionDocumentId;
        co_return;
    }
    info.oldVersionDocument = counterpart->document;
    info.oldVersion = counterpart->version;

    const QString caseId = context.currentCase.caseId;
    const QString oldFolder =
        DocumentCache::versionFolder(context.appDirectory, caseId, info.oldVersion.versionId);
    const QString newFolder =
        DocumentCache::versionFolder(context.appDirectory, caseId, info.newVersion.versionId);
    info.oldFile = DocumentCache::filePath(context.appDirectory, caseId, info.oldVersion.versionId,
                                           info.oldVersionDocument.versionDocumentId,
                                           info.oldVersionDocument.extension);
    info.newFile = DocumentCache::filePath(context.appDirectory, caseId, info.newVersion.versionId,
                                           info.newVersionDocument.versionDocumentId,
                                           info.newVersionDocument.extension);

    // Both files are fetched one after the other before the extension is checked, so an extension
    // without a screen still leaves them in the cache.
    co_await ensureCached(info.oldVersionDocument.reference, oldFolder,
                          QFileInfo(info.oldFile).fileName());
    co_await ensureCached(info.newVersionDocument.reference, newFolder,
                          QFileInfo(info.newFile).fileName());

    const QString extension = document.extension;
    // The screen is chosen from the new document's extension only.
    const std::optional<ComparisonScreenKind> kind =
        ComparisonDispatch::screenForExtension(extension);
    if (!kind) {
        qCDebug(lcDocumentActions) << "No comparison for the extension" << extension;
        co_return;
    }
    if (ComparisonDispatch::needsTextConversion(extension)) {
        co_await showTextComparison(std::move(info), oldFolder, newFolder);
        co_return;
    }
    m_opener->open(*kind, std::move(info));
}

QCoro::Task<> ComparisonLauncher::ensureCached(QString reference, QString folder, QString fileName)
{
    // A file already at that path is used without downloading again. A failed download leaves no
    // file, and the comparison goes on regardless.
    if (QFileInfo::exists(folder + QDir::separator() + fileName))
        co_return;
    co_await m_services->downloadFile(reference, folder, fileName);
}

QCoro::Task<> ComparisonLauncher::showTextComparison(DocComparisonInfo info, QString oldFolder,
                                                     QString newFolder)
{
    const QString busyId = info.newVersionDocument.versionDocumentId;
    // The mark uses the new document's id and is cleared at the end on both paths, the opened
    // screen and the dialog.
    m_busyMark(busyId, true);

    const QString oldId = info.oldVersionDocument.versionDocumentId;
    const QString newId = info.newVersionDocument.versionDocumentId;
    const QString oldText = textFilePath(oldFolder, oldId);
    const QString newText = textFilePath(newFolder, newId);

    bool oldReady = QFileInfo::exists(oldText);
    if (!oldReady) {
        oldReady = co_await m_services->convertPdfToTxt(info.oldFile, oldFolder + QDir::separator(),
                                                        oldId);
    }
    bool newReady = QFileInfo::exists(newText);
    // The newer PDF is converted only once the older side is ready, so a failed first conversion
    // costs no second one.
    if (!newReady && oldReady) {
        newReady = co_await m_services->convertPdfToTxt(info.newFile, newFolder + QDir::separator(),
                                                        newId);
    }

    if (oldReady && newReady) {
        // The PDF paths are replaced by the text files, so the text screen reads the converted
        // pair.
        info.oldFile = oldText;
        info.newFile = newText;
        m_opener->open(ComparisonScreenKind::Txt, std::move(info));
    } else {
        // Started without waiting: the workspace stays usable while the dialog is open.
        SharedDialogs::infoDialog(
            m_prompts->dialogContext(), translate(QStringLiteral("errorOperation")),
            translate(QStringLiteral("comparePdfFailed")), DialogIcon::failure());
    }
    m_busyMark(busyId, false);
}
