/*
 * Keeps the version pane's rows in step with the workspace's version query. refresh runs on
 * construction and on each query change: it reads the versions, checks that they belong to the
 * selected case, and spawns load. load fetches the details, stores the known users and version
 * records into the state, and rebuilds the rows. A generation counter lets only the newest load
 * write its result, and changed is emitted on each status or row change.
 */
#include "versionpanemodel.h"

#include "paneslog_p.h"
#include "versionactions.h"
#include "versionlist.h"

#include <algorithm>
#include <db_services/dbservices.h>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

VersionPaneModel::VersionPaneModel(WorkScreenState &state, QObject *parent)
    : QObject(parent)
    , m_state(&state)
{
    connectGuarded(&state.versionQuery(), &LiveQuery::changed, this, [this] { refresh(); });
    refresh();
}

bool VersionPaneModel::isSelected(int index) const
{
    // Only the index is compared, so a row matches whenever its position equals the state's
    // selected index.
    return m_state && index == m_state->selection.selectedVersionIndex;
}

bool VersionPaneModel::isSending(int index) const
{
    // An out-of-range index is never sending, whatever the state holds.
    return m_state && index >= 0 && index < m_rows.size() &&
           m_state->isUpLoading(m_rows.at(index).version.versionId);
}

void VersionPaneModel::refresh()
{
    if (!m_state)
        return;
    const LiveQuery &query = m_state->versionQuery();
    // Every refresh takes a new generation, including one that returns early. For example, a load
    // started as 3 is discarded once a Failed refresh raises m_loads to 4.
    const quint64 generation = ++m_loads;
    // Rows belong to the case they were loaded for: an action on one of them after the
    // selection moved on would act on the other case.
    const QString caseId = m_state->selection.selectedCaseId;
    // Emitting here drops the old case's rows from the screen before the query reports anything
    // for the new case.
    if (caseId != m_rowsCaseId) {
        m_rowsCaseId = caseId;
        m_status = PaneStatus::Waiting;
        m_rows.clear();
        emit changed();
    }
    switch (query.status()) {
    case LiveQuery::Status::Idle:
    case LiveQuery::Status::Waiting:
        // While the query waits, rows already Ready stay on screen; only a pane that is not Ready
        // switches to Waiting.
        if (m_status != PaneStatus::Ready)
            setStatus(PaneStatus::Waiting);
        return;
    case LiveQuery::Status::Failed:
        setStatus(PaneStatus::Failed);
        return;
    case LiveQuery::Status::Ready:
        break;
    }
    QList<QVVersion> versions;
    try {
        // One unreadable record fails the whole list rather than showing part of it.
        for (const auto &document : query.snapshot().docs())
            versions.append(QVVersion::fromJson(document.data()));
    } catch (...) {
        qCWarning(lcWorkspacePanes) << "a version record cannot be read";
        setStatus(PaneStatus::Failed);
        return;
    }
    // Rows already Ready stay visible while the details load.
    if (m_status != PaneStatus::Ready)
        setStatus(PaneStatus::Waiting);
    // A result delivered before the query follows the new selection is the old case's.
    if (std::any_of(versions.cbegin(), versions.cend(),
                    [&caseId](const QVVersion &version) { return version.caseId != caseId; }))
        return;
    ErrorBoundary::spawn(load(this, generation, VersionList::sortedNewestFirst(versions)),
                         QStringLiteral("VersionPaneModel load"));
}

QCoro::Task<> VersionPaneModel::load(QPointer<VersionPaneModel> self, quint64 generation,
                                     QList<QVVersion> versions)
{
    DBServices *services = self->m_state->services;
    std::optional<VersionDetails> details;
    try {
        // Any exception from the details load is caught, so a failure sets Failed instead of
        // reaching the error boundary.
        QCoro::Task<VersionDetails> loading = services->getVersionDetails(versions);
        details = co_await loading;
    } catch (...) {
        qCWarning(lcWorkspacePanes) << "the version details cannot be loaded";
    }
    // A model destroyed during the wait, or a load overtaken by a newer refresh, writes nothing
    // into the state or rows.
    if (!self || !self->m_state || generation != self->m_loads)
        co_return;
    if (!details) {
        self->setStatus(PaneStatus::Failed);
        co_return;
    }
    WorkScreenState &state = *self->m_state;
    VersionList list = VersionList::fromDetails(versions, std::move(*details), state.userRecord);
    // The state's three lists are replaced only by a load that completed and is current, so tap
    // and send read lists that match the rows.
    state.knownUsers = std::move(list.knownUsers);
    state.versionUsers = std::move(list.versionUsers);
    state.versionDocuments = std::move(list.versionDocuments);
    self->m_rows.clear();
    for (const QVVersion &version : std::as_const(list.versions)) {
        self->m_rows.append(VersionRow::build(version, state.userRecord.userId, state.versionUsers,
                                              state.versionDocuments));
    }
    self->m_status = PaneStatus::Ready;
    ++self->m_finished;
    emit self->changed();
}

void VersionPaneModel::setStatus(PaneStatus status)
{
    m_status = status;
    // Rows exist only under Ready; Waiting and Failed always leave the list empty.
    if (status != PaneStatus::Ready)
        m_rows.clear();
    emit changed();
}

PaneMenu VersionPaneModel::menu(int index) const
{
    // An out-of-range index or a destroyed state gives an empty menu.
    if (!m_state || index < 0 || index >= m_rows.size())
        return {};
    return menuFor(m_state->currentCase, m_rows.at(index).version);
}

PaneMenu VersionPaneModel::menuFor(const QVCase &currentCase, const QVVersion &version)
{
    // All four items share one enabled flag; the divider sets delete apart from the others.
    const bool enabled = VersionActions::menuEnabled(currentCase, version);
    return {
        {QStringLiteral("addDoc"), translate(QStringLiteral("addDocument")),
         PaneGlyphs::paperClip(), enabled},
        {QStringLiteral("attachNote"), translate(QStringLiteral("attachNote")),
         PaneGlyphs::speechBubble(), enabled},
        {QStringLiteral("addRecipient"), translate(QStringLiteral("addRecipient")),
         PaneGlyphs::user(), enabled},
        PaneMenuItem::divider(),
        {QStringLiteral("deleteVersion"), translate(QStringLiteral("delete")),
         PaneGlyphs::wasteBin(), enabled},
    };
}
