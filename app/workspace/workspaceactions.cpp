#include "workspaceactions.h"

#include <db_schema/recorderror.h>
#include <db_services/dbservices.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>
#include <memory>
#include <workspace/state/workscreenstate.h>
#include <workspace/state/workspacelog.h>

namespace {

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

} // namespace

QCoro::Task<> WorkspaceActions::handleSearch(QPointer<WorkScreenState> state)
{
    if (!state)
        co_return;
    state->setState([&] { state->searching = true; });
    state->searchResults.clear();
    const QString userId = state->userRecord.userId;
    const bool open = state->filter.showOpenCases;
    const QString text = state->searchText.trimmed();
    QList<QVCase> results = co_await state->services->userSearchQuery(userId, open, text);
    if (!state)
        co_return;
    state->searchResults = std::move(results);
    state->setState([&] {
        state->selection.reset();
        state->searching = false;
    });
}

QCoro::Task<> WorkspaceActions::newCase(QPointer<WorkScreenState> state)
{
    if (!state || !state->shown())
        co_return;
    const std::optional<QString> name = co_await SharedDialogs::inputDialog(
        state->context(), key("newCase"), key("theName"), QString());
    if (!state || !name)
        co_return;
    const QString userId = state->userRecord.userId;
    const QStringList participants{userId};
    const std::optional<QVCase> created = co_await state->services->newCase(*name, participants);
    if (!state || !created)
        co_return;
    const QString author = state->displayName();
    co_await state->services->newVersion(userId, author, *created);
    if (!state)
        co_return;
    state->setState([&] {
        state->selection.reset();
        state->searchText.clear();
        state->searchResults.clear();
    });
}

QCoro::Task<> WorkspaceActions::openProfile(QPointer<WorkScreenState> state)
{
    if (!state || !state->shown())
        co_return;
    auto user = std::make_shared<QVUser>(state->userRecord);
    co_await state->host()->openAccountScreen(user, state->appDirectory);
    if (!state)
        co_return;
    // The page edits the workspace's own record; what it changed stays when the stored record
    // cannot be read back. A page opened before the start-up read the record holds the
    // placeholder, which must not replace the record read meanwhile.
    if (user->userId == state->userRecord.userId)
        state->userRecord = *user;
    const QString userId = state->userRecord.userId;
    const std::optional<qv::client::DocumentSnapshot> document =
        co_await state->services->findOneById(QStringLiteral("users"), userId);
    if (!state || !document || !document->exists())
        co_return;
    try {
        state->userRecord = QVUser::fromJson(document->data());
    } catch (const RecordError &error) {
        qCWarning(lcWorkspace) << "the user record cannot be read:" << error.message();
    }
}

void WorkspaceActions::signOut(WorkScreenState &state)
{
    state.endSignIn();
}

void WorkspaceActions::setShowOpenCases(WorkScreenState &state, bool showOpenCases)
{
    state.setState([&] {
        state.filter.showOpenCases = showOpenCases;
        state.selection.reset();
    });
}

void WorkspaceActions::toggleInbox(WorkScreenState &state)
{
    if (state.unreadCount < 1)
        return;
    state.setState([&] {
        state.filter.unreadOnly = !state.filter.unreadOnly;
        state.selection.reset();
    });
}

void WorkspaceActions::selectNavigation(WorkScreenState &state, int index)
{
    state.setState([&] { state.navigationIndex = index; });
}

bool WorkspaceActions::canCreateCase(const WorkScreenState &state)
{
    return !state.userRecord.guest && state.userRecord.paymentStatus == 0;
}
