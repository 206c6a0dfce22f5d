/*
 * Carries out the document-row menu actions, with run() sending the menu value to update, compare,
 * export or delete. Update and delete start service operations without awaiting them, and compare
 * is handed to the ComparisonLauncher member. Export awaits a folder choice, a cache download when
 * needed and a copy, and reports the outcome through short messages.
 */
#include "documentactions.h"

#include "documentactionprompts.h"
#include "documentactionservices.h"
#include "documentactionslog_p.h"

#include <QDir>
#include <QFileInfo>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_services/documentcache.h>
#include <db_services/serviceerror.h>
#include <exception>
#include <localisation/localisation.h>

namespace {

/// A name that stays inside the folder it is joined to.
bool isPlainFileName(const QString &name)
{
    // Rejects empty names, "." and "..", either slash and NUL. "../a.pdf" fails on the slash,
    // while "a..b.pdf" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

} // namespace

DocumentActions::DocumentActions(DocumentActionServices *services, DocumentActionPrompts *prompts,
                                 ComparisonOpener *opener, ComparisonLauncher::BusyMark busyMark)
    : m_services(services)
    , m_prompts(prompts)
    , m_launcher(services, prompts, opener, std::move(busyMark))
{}

QString DocumentActions::displayName(const QVVersionDocument &document)
{
    // For name "report" and extension "pdf" this gives "report.pdf"; with the marker the name is
    // shown alone.
    if (document.extension == noneMarker)
        return document.name;
    return document.name + QLatin1Char('.') + document.extension;
}

QCoro::Task<> DocumentActions::run(QString action, WorkspaceDocumentContext context,
                                   QVVersionDocument document)
{
    // Delete is a plain call whose service task starts inside it; the other three actions finish
    // before run() does.
    if (action == QLatin1String("update"))
        co_await update(std::move(context), std::move(document));
    else if (action == QLatin1String("compare"))
        co_await compare(std::move(context), std::move(document));
    else if (action == QLatin1String("export"))
        co_await exportDocument(std::move(context), std::move(document));
    else if (action == QLatin1String("delete"))
        deleteOrUndelete(document);
}

QCoro::Task<> DocumentActions::update(WorkspaceDocumentContext context, QVVersionDocument document)
{
    const QString title =
        translate(QStringLiteral("selectFile")) + QStringLiteral("  ") + displayName(document);
    // A document without extension accepts any file: there is nothing to restrict it to.
    QStringList extensions;
    if (document.extension != noneMarker)
        extensions.append(document.extension);
    const std::optional<PickedFile> picked = co_await m_prompts->pickFile(title, extensions);
    if (!picked)
        co_return;
    // Not awaited: the live document list shows the replaced file.
    QList<PickedFile> files;
    files.append(*picked);
    // The record goes with the selected case and version, so the replacement lands in the version
    // the workspace has selected.
    m_services->updateDocumentFromOS(files, context.selectedCaseId, context.selectedVersionId,
                                     document, context.appDirectory);
}

QCoro::Task<> DocumentActions::exportDocument(WorkspaceDocumentContext context,
                                              QVVersionDocument document)
{
    const std::optional<QString> folder =
        co_await m_prompts->pickFolder(QStringLiteral("Pick a folder"));
    if (!folder) {
        m_prompts->showShortMessage(translate(QStringLiteral("exportCanceled")));
        co_return;
    }
    try {
        // The success message follows the awaited copy, so it appears only when exportNow()
        // returns without throwing; any throw becomes errorOperation.
        co_await exportNow(std::move(context), std::move(document), *folder);
        m_prompts->showShortMessage(translate(QStringLiteral("documentExported")));
    } catch (const ServiceError &error) {
        qCWarning(lcDocumentActions) << "Export failed:" << error.message();
        m_prompts->showShortMessage(translate(QStringLiteral("errorOperation")));
    } catch (const std::exception &error) {
        qCWarning(lcDocumentActions) << "Export failed:" << error.what();
        m_prompts->showShortMessage(translate(QStringLiteral("errorOperation")));
    }
}

QCoro::Task<> DocumentActions::exportNow(WorkspaceDocumentContext context,
                                         QVVersionDocument document, QString folder)
{
    // The stored name is written by whoever added the document; it must not lead elsewhere.
    const QString targetName = displayName(document);
    // The name is checked before any download, so a rejected name costs no download.
    if (!isPlainFileName(targetName))
        throw ServiceError(QStringLiteral("Unsafe document name \"%1\"").arg(targetName));

    // The cache paths use the selected version, not context.currentVersion as the comparison does.
    const QString cacheFolder = DocumentCache::versionFolder(
        context.appDirectory, context.selectedCaseId, context.selectedVersionId);
    const QString source = DocumentCache::filePath(context.appDirectory, context.selectedCaseId,
                                                   context.selectedVersionId,
                                                   document.versionDocumentId, document.extension);
    if (!QFileInfo::exists(source)) {
        co_await m_services->downloadFile(document.reference, cacheFolder,
                                          QFileInfo(source).fileName());
    }
    // Checked again because downloadFile does not throw: a failed download just leaves no file,
    // and that is turned into an error here.
    if (!QFileInfo::exists(source))
        throw ServiceError(QStringLiteral("The document %1 is not in the cache").arg(source));

    // The target is the picked folder joined with the checked display name.
    const QString target = QDir(folder).filePath(targetName);
    co_await DocumentCache::copyFile(source, target);
    // The cache copy is read-only; the exported copy belongs to the user.
    DocumentCache::clearReadOnly(target);
}

void DocumentActions::deleteOrUndelete(const QVVersionDocument &document)
{
    // Not awaited: the live document list shows the new status.
    if (document.status == ChangeStatus::removed)
        m_services->undeleteVersionDocument(document);
    else
        m_services->deleteVersionDocument(document);
}

QCoro::Task<> DocumentActions::compare(WorkspaceDocumentContext context, QVVersionDocument document)
{
    co_await m_launcher.compare(std::move(context), std::move(document));
}
