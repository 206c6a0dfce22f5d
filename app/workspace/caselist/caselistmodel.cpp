/*
 * Turns each case query result into rows in two stages. First the snapshot is parsed, checked and
 * sorted. Then a coroutine fetches the unread case ids, and finish stores the rows. A token,
 * bumped on every query change, marks which fetch is current, and a fetch whose token no longer
 * matches or whose model is gone is dropped. setStatus clears the rows for Loading and Failed, and
 * finish sets Ready; both emit changed for the pane.
 */
#include "caselistmodel.h"

#include "caseactions.h"
#include "caselistlog.h"

#include <QHash>
#include <algorithm>
#include <db_schema/recorderror.h>
#include <db_services/dbservices.h>
#include <dialogs/shareddialogs.h>
#include <shell/errorboundary.h>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

CaseListModel::CaseListModel(WorkScreenState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    connectGuarded(&state.caseQuery(), &LiveQuery::changed, this, [this] { onQueryChanged(); });
    onQueryChanged();
}

void CaseListModel::onQueryChanged()
{
    const LiveQuery &query = m_state.caseQuery();
    // The token is bumped before the status switch, so a fetch still running for an earlier result
    // is ignored even when this result is not Ready.
    ++m_token;
    switch (query.status()) {
    case LiveQuery::Status::Idle:
    case LiveQuery::Status::Waiting:
        setStatus(Status::Loading);
        return;
    case LiveQuery::Status::Failed:
        setStatus(Status::Failed);
        return;
    case LiveQuery::Status::Ready:
        break;
    }

    QList<QVCase> cases;
    try {
        for (const auto &document : query.snapshot().docs()) {
            QVCase qvCase = QVCase::fromJson(document.data());
            // Every action on a row goes by its case id, the cache folder's name included; a
            // record that claims another id than its own is not shown at all.
            if (qvCase.caseId != document.id()) {
                qCWarning(lcCaseList) << "the case" << document.id() << "names another id";
                continue;
            }
            cases.append(std::move(qvCase));
        }
    } catch (const RecordError &error) {
        qCWarning(lcCaseList) << "a case cannot be read:" << error.message();
        setStatus(Status::Failed);
        return;
    }
    // While a search is active, the rows are the search results, refreshed from the query, rather
    // than the query's own cases.
    if (!m_state.searchResults.isEmpty())
        cases = withLiveRecords(m_state.searchResults, cases);
    // The stable sort keeps the incoming order among cases with equal update times.
    std::stable_sort(cases.begin(), cases.end(),
                     [](const QVCase &a, const QVCase &b) { return a.updated > b.updated; });
    // Loading clears the old rows while the unread list is fetched.
    setStatus(Status::Loading);
    loadUnread(this, m_token, std::move(cases), m_state.userRecord.userId);
}

QList<QVCase> CaseListModel::withLiveRecords(QList<QVCase> found, const QList<QVCase> &live)
{
    // The search read its cases once; the actions on a row write the row's record back (its
    // participants, its last version for a reply), so each found case the query still lists
    // is shown as the query has it now.
    QHash<QString, const QVCase *> byId;
    byId.reserve(live.size());
    for (const QVCase &qvCase : live)
        byId.insert(qvCase.caseId, &qvCase);
    for (QVCase &qvCase : found) {
        if (const QVCase *current = byId.value(qvCase.caseId))
            qvCase = *current;
    }
    return found;
}

QCoro::Task<> CaseListModel::loadUnread(QPointer<CaseListModel> model, quint64 token,
                                        QList<QVCase> cases, QString userId)
{
    // services is read before the first await, while the model is known to exist because the
    // caller passed this.
    DBServices *services = model->m_state.services;
    QStringList unread;
    try {
        unread = co_await services->getListOfunreadCases(userId);
    } catch (...) {
        if (model && model->m_token == token)
            model->setStatus(Status::Failed);
        co_return;
    }
    if (model && model->m_token == token)
        model->finish(std::move(cases), unread);
}

void CaseListModel::finish(QList<QVCase> cases, const QStringList &unread)
{
    WorkScreenState &state = m_state;
    state.unreadCaseIds = unread;
    if (state.unreadCount != unread.size()) {
        // The badge and tray icon update after the frame, reading the unread list as it is then.
        // The screen may have gone by that time, hence the check.
        state.addPostFrameCallback([&state] {
            if (!state.shown())
                return;
            SharedDialogs::setTrayIcon(!state.unreadCaseIds.isEmpty(), state.context());
            state.setState([&state] { state.unreadCount = int(state.unreadCaseIds.size()); });
        });
    }
    // The unread-only filter switches itself off when nothing is unread, so the list cannot be
    // emptied by that filter alone.
    if (unread.isEmpty())
        state.filter.unreadOnly = false;
    if (state.sessionExpired()) {
        qCInfo(lcCaseList) << "the session lifetime is over; signing out";
        state.endSignIn();
    }
    // For example, cases A, B and C with only B unread leave just B.
    if (state.filter.unreadOnly) {
        cases.erase(
            std::remove_if(cases.begin(), cases.end(),
                           [&unread](const QVCase &c) { return !unread.contains(c.caseId); }),
            cases.end());
    }
    m_cases = std::move(cases);
    m_status = Status::Ready;
    emit changed();
}

void CaseListModel::setStatus(Status status)
{
    m_status = status;
    if (status != Status::Ready)
        m_cases.clear();
    emit changed();
}

void CaseListModel::tap(int index)
{
    if (index < 0 || index >= m_cases.size())
        return;
    const QVCase qvCase = m_cases.at(index);
    m_state.setState([&] {
        m_state.currentCase = qvCase;
        m_state.selection.selectCase(index, qvCase.caseId);
        m_state.versionUsers.clear();
        m_state.versionDocuments.clear();
    });
}

void CaseListModel::press(int index)
{
    if (index < 0 || index >= m_cases.size())
        return;
    // Unlike tap, this keeps the version pane's lists as they are.
    m_state.currentCase = m_cases.at(index);
    m_state.selection.selectCase(index, m_state.currentCase.caseId);
}

QList<CaseMenuItem> CaseListModel::menu(int index) const
{
    if (index < 0 || index >= m_cases.size())
        return {};
    return CaseMenu::items(m_cases.at(index), m_state);
}

void CaseListModel::choose(const QString &value, const QVCase &qvCase)
{
    // The menu is rebuilt from the current state, so an item disabled since the menu opened does
    // nothing. A value not in the menu finds the disabled placeholder.
    if (!CaseMenu::find(CaseMenu::items(qvCase, m_state), value).enabled)
        return;
    // The QPointer built from m_state lets the action notice when the state is deleted while it
    // waits.
    ErrorBoundary::spawn(CaseActions::run(&m_state, value, qvCase),
                         QStringLiteral("case action ") + value);
}
