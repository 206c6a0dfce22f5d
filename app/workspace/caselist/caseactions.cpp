/*
 * Runs the case menu's actions as coroutines that hold the workspace state through a QPointer.
 * Each step after an await checks that the state still exists, and steps that show something also
 * check that the screen is still shown. run dispatches on the item value and requests a redraw
 * once the chosen action returns, except for an unknown value. Writes that need no answer are
 * handed to ErrorBoundary::spawn without waiting. Failures the user must see open an info dialog.
 */
#include "caseactions.h"

#include "caselistlog.h"

#include <db_services/dbservices.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <workspace/state/workscreenstate.h>

namespace {

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

void showFailure(QWidget *context, const char *textKey)
{
    // The dialog is spawned and not awaited, so the calling action finishes while it is still
    // open.
    ErrorBoundary::spawn(SharedDialogs::infoDialog(context, key("errorOperation"), key(textKey),
                                                   DialogIcon::failure()),
                         QStringLiteral("case action message"));
}

bool stillShown(const QPointer<WorkScreenState> &state)
{
    return state && state->shown();
}

} // namespace

QCoro::Task<> CaseActions::run(QPointer<WorkScreenState> state, QString value, QVCase qvCase)
{
    // A choice made just as the workspace went away runs nothing.
    if (!stillShown(state))
        co_return;
    qCDebug(lcCaseList) << "case action" << value << qvCase.caseId;
    if (value == QLatin1String("newReply"))
        co_await reply(state, qvCase);
    else if (value == QLatin1String("unlock"))
        co_await unlock(state, qvCase);
    else if (value == QLatin1String("rename"))
        co_await rename(state, qvCase);
    else if (value == QLatin1String("export"))
        co_await exportSummary(state, qvCase);
    else if (value == QLatin1String("transfer"))
        co_await transfer(state, qvCase);
    else if (value == QLatin1String("status"))
        toggleStatus(*state, qvCase);
    else if (value == QLatin1String("delete"))
        co_await remove(state, qvCase);
    else
        co_return;
    // The state may have gone during any awaited action, so it is checked again before the redraw.
    if (state)
        state->requestRedraw();
}

QCoro::Task<> CaseActions::reply(QPointer<WorkScreenState> state, QVCase qvCase)
{
    // When this is reached from run, the state was checked with no await in between, so it is read
    // here without a check.
    const QString userId = state->userRecord.userId;
    const QString author = state->displayName();
    const bool created = co_await state->services->newVersion(userId, author, qvCase);
    // A false result from newVersion is reported as the case being locked. The message is skipped
    // if the screen went away during the wait.
    if (!created && stillShown(state))
        showFailure(state->context(), "caseLocked");
}

QCoro::Task<> CaseActions::unlock(QPointer<WorkScreenState> state, QVCase qvCase)
{
    const std::optional<bool> answer =
        co_await SharedDialogs::confirmationDialog(state->context(), key("unlockConfirm"));
    // Anything but an explicit yes cancels, including a dialog closed with no answer (an empty
    // optional).
    if (!state || answer != true)
        co_return;
    ErrorBoundary::spawn(state->services->unlockCase(qvCase.caseId),
                         QStringLiteral("DBServices.unlockCase"));
}

QCoro::Task<> CaseActions::rename(QPointer<WorkScreenState> state, QVCase qvCase)
{
    const std::optional<QString> name = co_await SharedDialogs::inputDialog(
        state->context(), key("renameCase"), key("theName"), qvCase.name);
    if (!state || !name)
        co_return;
    // qvCase is this coroutine's own copy, so only the record written carries the new name until
    // the query reports it back.
    qvCase.name = *name;
    ErrorBoundary::spawn(state->services->updateCase(qvCase),
                         QStringLiteral("DBServices.updateCase"));
}

QCoro::Task<> CaseActions::exportSummary(QPointer<WorkScreenState> state, QVCase qvCase)
{
    // host() is null once the screen is no longer shown, so the summary opens only from a visible
    // workspace.
    WorkspaceHost *host = state->host();
    if (!host)
        co_return;
    co_await host->openSummaryScreen(qvCase, state->userRecord.userId, state->appDirectory);
}

QCoro::Task<> CaseActions::transfer(QPointer<WorkScreenState> state, QVCase qvCase)
{
    const std::optional<bool> answer =
        co_await SharedDialogs::confirmationDialog(state->context(), key("transferConfirm"));
    // Unlike the single-dialog actions, this one needs the screen still shown, because a second
    // dialog follows.
    if (!stillShown(state) || answer != true)
        co_return;
    const std::optional<QString> text = co_await SharedDialogs::inputDialog(
        state->context(), key("transferOwnership"), key("enterNewOwner"), QString());
    if (!state || !text)
        co_return;
    const QString email = text->trimmed().toLower();
    const std::optional<QVUser> newOwner = co_await state->services->findUserByEmail(email);
    if (!state)
        co_return;
    if (!newOwner) {
        if (state->shown())
            showFailure(state->context(), "userDoesNotExist");
        co_return;
    }
    // A transfer to the signed-in user ends quietly, with no write.
    if (newOwner->userId == state->userRecord.userId)
        co_return;
    // Unlike the other writes, the ownership change is awaited, so run's redraw comes after it.
    co_await state->services->changeOwnership(qvCase, *newOwner);
}

void CaseActions::toggleStatus(WorkScreenState &state, QVCase qvCase)
{
    qvCase.open = !qvCase.open;
    ErrorBoundary::spawn(state.services->updateCase(qvCase),
                         QStringLiteral("DBServices.updateCase"));
    state.setState([&state] { state.selection.reset(); });
}

QCoro::Task<> CaseActions::remove(QPointer<WorkScreenState> state, QVCase qvCase)
{
    const std::optional<bool> answer =
        co_await SharedDialogs::confirmationDialog(state->context(), key("deleteCaseConfirm"));
    if (!state || answer != true)
        co_return;
    ErrorBoundary::spawn(state->services->deleteCase(qvCase.caseId, state->appDirectory),
                         QStringLiteral("DBServices.deleteCase"));
    // The lambda holds the raw pointer, which was checked non-null just above with no await since.
    state->setState([s = state.data()] { s->selection.reset(); });
}
