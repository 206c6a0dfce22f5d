/*
 * Turns the workspace's live recipient query into sorted recipient rows, a pane status and a
 * one-item menu. Each change of the query calls refresh. While a new result is pending it keeps
 * the old rows; otherwise it rebuilds them from the snapshot and emits changed. choose carries out
 * the menu's "delete" through the database services without waiting for the outcome. It deletes a
 * recipient of the current draft, or restores one that was already removed.
 */
#include "recipientpanemodel.h"

#include "paneslog_p.h"

#include <db_schema/changestatus.h>
#include <db_services/dbservices.h>
#include <shell/errorboundary.h>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

RecipientPaneModel::RecipientPaneModel(WorkScreenState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{
    // The connection is made before the first refresh so no change is missed, and that refresh
    // covers a query that has already answered.
    connectGuarded(&state.recipientQuery(), &LiveQuery::changed, this, [this] { refresh(); });
    refresh();
}

void RecipientPaneModel::refresh()
{
    if (!m_state)
        return;
    const LiveQuery &query = m_state->recipientQuery();
    if (query.status() == LiveQuery::Status::Idle || query.status() == LiveQuery::Status::Waiting) {
        // A restarted query keeps the rows of the last result until its own arrives.
        if (m_status != PaneStatus::Ready) {
            m_status = PaneStatus::Waiting;
            emit changed();
        }
        return;
    }
    // Failed and Ready both discard the old rows.
    m_rows.clear();
    if (query.status() == LiveQuery::Status::Failed) {
        m_status = PaneStatus::Failed;
    } else {
        m_status = PaneStatus::Ready;
        QList<QVVersionUser> records;
        // A single unreadable document fails the whole pane rather than showing a partial list.
        try {
            for (const auto &document : query.snapshot().docs())
                records.append(QVVersionUser::fromJson(document.data()));
        } catch (...) {
            qCWarning(lcWorkspacePanes) << "a version-user record cannot be read";
            m_status = PaneStatus::Failed;
            records.clear();
        }
        // The draft flag is read once and applied to every row of this refresh.
        const bool draft = m_state->currentVersion.draft;
        // Rows are stored in received order, so the index the pane passes to menu() refers to this
        // sorted list.
        for (const QVVersionUser &record : RecipientRow::sortedByReceived(records))
            m_rows.append(RecipientRow::build(record, m_state->knownUsers, draft));
    }
    emit changed();
}

PaneMenu RecipientPaneModel::menu(int index) const
{
    // An index outside the current rows, or a missing state, gives an empty menu.
    if (!m_state || index < 0 || index >= m_rows.size())
        return {};
    const RecipientRow &row = m_rows.at(index);
    // The single item is disabled unless its record belongs to the current draft.
    return {{QStringLiteral("delete"), row.deleteLabel(), PaneGlyphs::wasteBin(),
             ofCurrentDraft(row.record)}};
}

void RecipientPaneModel::choose(const QVVersionUser &record, const QString &value)
{
    // Checked again at choice time, because the current version may have changed after the menu
    // opened.
    if (!m_state || value != QLatin1String("delete") || !ofCurrentDraft(record))
        return;
    DBServices *services = m_state->services;
    // The same "delete" value toggles the record: a removed record is restored and any other
    // record is deleted.
    if (record.status == ChangeStatus::removed) {
        // The returned task runs under the error boundary with a label naming the call; this
        // method returns without waiting for it.
        ErrorBoundary::spawn(services->undeleteVersionUser(record),
                             QStringLiteral("DBServices.undeleteVersionUser"));
    } else {
        ErrorBoundary::spawn(services->deleteVersionUser(record),
                             QStringLiteral("DBServices.deleteVersionUser"));
    }
}

bool RecipientPaneModel::ofCurrentDraft(const QVVersionUser &record) const
{
    // The rows stay until the query of a newly chosen version answers, and a secondary press on
    // a version makes it current without a redraw: a row of a sent version must not take the
    // draft flag of another.
    return m_state && m_state->currentVersion.draft &&
           record.versionId == m_state->currentVersion.versionId;
}
