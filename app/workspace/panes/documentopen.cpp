/*
 * Opens one version document with the system's default application. It first sets the document's
 * busy mark in the workspace state. It then builds the cache folder and file path from the app
 * directory and the current case and version ids. When the file is absent, it downloads the file
 * and asks the service object to deny write access. Finally it gives the path to the launcher if
 * the workspace is shown, and clears the busy mark at the end.
 */
#include "documentopen.h"

#include "documentlauncher.h"
#include "documentrow.h"
#include "paneslog_p.h"

#include <QDir>
#include <QFileInfo>
#include <db_services/dbservices.h>
#include <db_services/documentcache.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <workspace/documentactions/documentactionservices.h>
#include <workspace/state/workscreenstate.h>

QCoro::Task<> DocumentOpen::open(QPointer<WorkScreenState> state,
                                 std::shared_ptr<DocumentActionServices> services,
                                 std::shared_ptr<DocumentLauncher> launcher,
                                 QVVersionDocument document)
{
    const QString id = document.versionDocumentId;
    // A document that is already busy is being opened or acted on elsewhere. Returning here leaves
    // that run's mark untouched.
    if (!state || state->isDownLoading(id))
        co_return;
    state->setDownLoadingState(id, true);
    // For example, a record with id "d1" and extension "pdf" is cached as "d1.pdf".
    const QString fileName = DocumentRow(document).cacheFileName();
    QString folder;
    QString path;
    try {
        // The ids come from the state's current case and version, not from the record. The model
        // only opens rows whose record matches them.
        const QString caseId = state->currentCase.caseId;
        const QString versionId = state->currentVersion.versionId;
        folder = DocumentCache::versionFolder(state->appDirectory, caseId, versionId);
        path =
            DocumentCache::filePath(state->appDirectory, caseId, versionId, id, document.extension);
    } catch (...) {
        // Ids that would lead out of the cache: nothing is fetched or opened.
        qCWarning(lcWorkspacePanes) << "no cache path for document" << id;
        state->setDownLoadingState(id, false);
        co_return;
    }

    // An existing cache file is opened as it is, with no new download.
    if (!QFileInfo::exists(path)) {
        QCoro::Task<> downloading = services->downloadFile(document.reference, folder, fileName);
        co_await downloading;
        try {
            QCoro::Task<> marking = DBServices::instance().denyWriteAccessToDocument(path);
            co_await marking;
        } catch (...) {
            // The download failed and left no file; the system is still asked to open it.
            qCInfo(lcWorkspacePanes) << "document" << id << "not marked read-only";
        }
        // The awaits above may outlive the workspace state. The QPointer is then null, and nothing
        // further is touched.
        if (!state)
            co_return;
    }
    // When the workspace is hidden, the document is fetched but not opened.
    if (state->shown() && !launcher->open(path)) {
        // Not awaited, like the opening itself; the path lets the person open the file another
        // way.
        ErrorBoundary::spawn(
            SharedDialogs::infoDialog(
                state->context(), translate(QStringLiteral("errorOperation")),
                QStringLiteral("The document could not be opened: no application on this computer "
                               "opened it. Its file is:\n\n") +
                    QDir::toNativeSeparators(path),
                DialogIcon::failure()),
            QStringLiteral("document not opened"));
    }
    state->setDownLoadingState(id, false);
}
