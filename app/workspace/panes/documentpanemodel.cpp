/*
 * Keeps the document rows of the selected version, reading them from the state's document query on
 * each change of that query, and emits changed after each update. The status is Waiting while no
 * result for the selected version has arrived. It is Ready with the rows once one has, or when no
 * version is selected, and Failed when the query fails or a record cannot be read. Taps spawn
 * DocumentOpen, and menu choices are checked against menuFor before the actions are spawned. Both
 * paths first require the row to be of the case and version the workspace shows.
 */
#include "documentpanemodel.h"

#include "documentlauncher.h"
#include "documentopen.h"
#include "paneslog_p.h"

#include <algorithm>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <widgets/connectguarded.h>
#include <workspace/documentactions/documentactions.h>
#include <workspace/documentactions/documentactionservices.h>
#include <workspace/state/workscreenstate.h>

namespace {

// Actions is taken by value. The shared services, actions and kept parts therefore stay alive
// until the run ends, even if the model is destroyed meanwhile.
QCoro::Task<> runAction(DocumentPaneModel::Actions actions, QString value,
                        WorkspaceDocumentContext context, QVVersionDocument document)
{
    QCoro::Task<> running =
        actions.actions->run(std::move(value), std::move(context), std::move(document));
    co_await running;
}

} // namespace

DocumentPaneModel::DocumentPaneModel(WorkScreenState &state,
                                     std::shared_ptr<DocumentActionServices> services,
                                     std::shared_ptr<DocumentLauncher> launcher, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_services(std::move(services))
    , m_launcher(std::move(launcher))
{
    connectGuarded(&state.documentQuery(), &LiveQuery::changed, this, [this] { refresh(); });
    refresh();
}

DocumentPaneModel::~DocumentPaneModel() = default;

bool DocumentPaneModel::isBusy(int index) const
{
    // An index out of range, or a model whose state is gone, counts as not busy.
    return m_state && index >= 0 && index < m_rows.size() &&
           m_state->isDownLoading(m_rows.at(index).document.versionDocumentId);
}

void DocumentPaneModel::refresh()
{
    if (!m_state)
        return;
    const LiveQuery &query = m_state->documentQuery();
    // Rows belong to the version they were read for; without a selected version there are none.
    const QString versionId = m_state->selection.selectedVersionId;
    // When the selection moves to another version, the old rows go at once. The status is Waiting
    // when a version is selected, and otherwise Ready with an empty list.
    if (versionId != m_rowsVersionId) {
        m_rowsVersionId = versionId;
        m_rows.clear();
        m_status = m_state->selection.hasVersion() ? PaneStatus::Waiting : PaneStatus::Ready;
        emit changed();
    }
    if (!m_state->selection.hasVersion())
        return;
    if (query.status() == LiveQuery::Status::Idle || query.status() == LiveQuery::Status::Waiting) {
        // A restarted query for the same version keeps the rows of the last result until its
        // own arrives.
        if (m_status != PaneStatus::Ready) {
            m_status = PaneStatus::Waiting;
            emit changed();
        }
        return;
    }
    m_rows.clear();
    // A failed query shows no rows, not the rows of an earlier result.
    if (query.status() == LiveQuery::Status::Failed) {
        m_status = PaneStatus::Failed;
    } else {
        m_status = PaneStatus::Ready;
        try {
            for (const auto &document : query.snapshot().docs()) {
                DocumentRow row(QVVersionDocument::fromJson(document.data()));
                // A result delivered before the query follows the new selection.
                if (row.document.versionId != versionId) {
                    m_rows.clear();
                    m_status = PaneStatus::Waiting;
                    break;
                }
                m_rows.append(std::move(row));
            }
        } catch (...) {
            qCWarning(lcWorkspacePanes) << "a document record cannot be read";
            m_rows.clear();
            m_status = PaneStatus::Failed;
        }
    }
    // This is emitted after every delivered result, even an unchanged one, and each time it
    // triggers the pane's full rebuild.
    emit changed();
}

void DocumentPaneModel::open(int index)
{
    // A row is opened only if it is in range, not busy, and of the version on screen.
    if (index < 0 || index >= m_rows.size() || isBusy(index) || !ofCurrentVersion(m_rows.at(index)))
        return;
    ErrorBoundary::spawn(
        DocumentOpen::open(m_state, m_services, m_launcher, m_rows.at(index).document),
        QStringLiteral("DocumentPaneModel open"));
}

PaneMenu DocumentPaneModel::menu(int index) const
{
    if (!m_state || index < 0 || index >= m_rows.size())
        return {};
    return menuFor(m_rows.at(index), m_state->currentVersion.draft);
}

PaneMenu DocumentPaneModel::menuFor(const DocumentRow &row, bool versionIsDraft)
{
    // For example, in a version that is not a draft, a modified "pdf" row enables only "compare"
    // and "export". In a draft, "update" and "delete" are enabled as well.
    return {
        {QStringLiteral("update"), translate(QStringLiteral("update")), PaneGlyphs::penOnSquare(),
         versionIsDraft},
        {QStringLiteral("compare"), translate(QStringLiteral("compareWithPreviousVersion")),
         PaneGlyphs::compareArrows(), row.comparable()},
        PaneMenuItem::divider(),
        {QStringLiteral("export"), translate(QStringLiteral("export")), PaneGlyphs::archiveFile(),
         true},
        {QStringLiteral("delete"), row.deleteLabel(), PaneGlyphs::wasteBin(), versionIsDraft},
    };
}

void DocumentPaneModel::choose(const DocumentRow &row, const QString &value)
{
    if (!m_state || !m_actions.actions)
        return;
    // The version's draft flag decides the menu and the version's folder holds the file: a row
    // of another version than the current one must not borrow them.
    if (!ofCurrentVersion(row)) {
        qCWarning(lcWorkspacePanes)
            << "document" << row.document.versionDocumentId << "is not of the version shown";
        return;
    }
    // The menu is rebuilt from the current draft flag, and the chosen value must be one of its
    // enabled items. A menu opened before the version stopped being a draft therefore cannot run
    // "update" or "delete".
    const PaneMenu items = menuFor(row, m_state->currentVersion.draft);
    const bool allowed = std::any_of(items.cbegin(), items.cend(), [&](const PaneMenuItem &item) {
        return item.value == value && item.enabled;
    });
    if (!allowed)
        return;
    WorkspaceDocumentContext context{m_state->currentCase, m_state->currentVersion,
                                     row.document.caseId, row.document.versionId,
                                     m_state->appDirectory};
    ErrorBoundary::spawn(runAction(m_actions, value, std::move(context), row.document),
                         QStringLiteral("DocumentPaneModel action"));
}

bool DocumentPaneModel::ofCurrentVersion(const DocumentRow &row) const
{
    // The record must match the current version, the selected version and the current case. A row
    // read for one selection is not acted on under another.
    return m_state && row.document.versionId == m_state->currentVersion.versionId &&
           row.document.versionId == m_state->selection.selectedVersionId &&
           row.document.caseId == m_state->currentCase.caseId;
}
