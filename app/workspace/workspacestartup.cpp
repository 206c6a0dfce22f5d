#include "workspacestartup.h"

#include <db_schema/recorderror.h>
#include <db_services/dbservices.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <workspace/state/workscreenstate.h>
#include <workspace/state/workspacelog.h>

namespace {

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

QString noneMarker()
{
    return QStringLiteral("-");
}

} // namespace

void WorkspaceStartup::schedule(WorkScreenState &state, UpdateCheck::Downloader downloader)
{
    QPointer<WorkScreenState> guarded(&state);
    state.addPostFrameCallback([guarded, downloader = std::move(downloader)] {
        ErrorBoundary::spawn(run(guarded, downloader), QStringLiteral("WorkspaceStartup"));
    });
}

QCoro::Task<> WorkspaceStartup::run(QPointer<WorkScreenState> state,
                                    UpdateCheck::Downloader downloader)
{
    // The root of the document cache.
    const std::optional<QString> folder = co_await WorkScreenState::fetchAppDirectory();
    if (!state)
        co_return;
    if (!folder) {
        qCWarning(lcWorkspace) << "no documents folder; the start-up ends here";
        co_return;
    }
    state->appDirectory = *folder;

    // The user's record, which from now on says when the user last signed in.
    const std::optional<qv::client::DocumentSnapshot> document =
        co_await state->services->findOneById(QStringLiteral("users"), state->user.uid);
    if (!state)
        co_return;
    if (document && document->exists() && !document->data().isEmpty()) {
        try {
            state->userRecord = QVUser::fromJson(document->data());
            state->userRecord.lastLogin = state->loginTime;
        } catch (const RecordError &error) {
            qCWarning(lcWorkspace) << "the user record cannot be read:" << error.message();
        }
    }

    // The payment status, stored with the new last-login time.
    co_await decidePaymentStatus(state);
    if (!state)
        co_return;
    co_await state->services->updateUser(state->userRecord);
    if (!state)
        co_return;

    // The payment warning, closed before the update check may show anything.
    if (state->userRecord.paymentStatus != 0) {
        if (!state->shown())
            co_return;
        co_await SharedDialogs::infoDialog(state->context(), key("warning"), key("paymentWarning"),
                                           DialogIcon::success());
        if (!state)
            co_return;
    }

    // The update check, after the next frame, not awaited.
    state->addPostFrameCallback([state, downloader = std::move(downloader)] {
        ErrorBoundary::spawn(UpdateCheck::run(state, downloader), QStringLiteral("UpdateCheck"));
    });

    // The unread cases, the tray icon and the language.
    const QStringList unread =
        co_await state->services->getListOfunreadCases(state->userRecord.userId);
    if (!state)
        co_return;
    state->startupUnreadCaseIds = unread;
    if (!state->shown())
        co_return;
    SharedDialogs::setTrayIcon(!unread.isEmpty(), state->context());
    const QString language = state->userRecord.language;
    state->setState([&] {
        state->unreadCaseIds = unread;
        state->unreadCount = int(unread.size());
        if (language != Localisation::instance().currentLanguage())
            Localisation::instance().setLanguage(language);
    });
}

QCoro::Task<> WorkspaceStartup::decidePaymentStatus(QPointer<WorkScreenState> state)
{
    QVUser &record = state->userRecord;
    if (record.guest) {
        record.paymentStatus = 0;
        co_return;
    }
    DBServices *services = state->services;
    if (record.subscriptionId == noneMarker()) {
        const QString subscription = co_await services->findSubscriptionId(record.stripeId);
        if (!state)
            co_return;
        state->userRecord.subscriptionId = subscription;
    }
    if (state->userRecord.subscriptionId == noneMarker()) {
        const bool free = co_await services->isFreeUser(state->userRecord.email);
        if (!state)
            co_return;
        state->userRecord.paymentStatus = free ? 0 : 1;
    } else {
        const int status = co_await services->checkPaymentStatus(state->userRecord.stripeId,
                                                                 state->userRecord.subscriptionId);
        if (!state)
            co_return;
        state->userRecord.paymentStatus = status;
    }
}
