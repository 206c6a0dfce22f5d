/*
 * Carries out the version pane's actions against the workspace state and DBServices. Each
 * coroutine holds the state as a QPointer and rechecks it after every co_await, stopping when it
 * is gone (or, via stillShown, no longer shown) before touching it again. runMenuItem dispatches a
 * menu value to attachNote, deleteDraft, addDocuments or addRecipient and then asks for a redraw.
 * send loads the draft's records, asks SendRefusal, and publishes into the stored case record.
 * Writes that need not finish before the next step are started through ErrorBoundary::spawn
 * instead of being awaited.
 */
#include "versionactions.h"

#include "paneslog_p.h"
#include "sendrefusal.h"
#include "versionpaneprompts.h"

#include <algorithm>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_schema/recorderror.h>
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

// This is false both when the state was destroyed during a wait and when it exists but is hidden.
// Testing the pointer first keeps shown() off a destroyed object.
bool stillShown(const QPointer<WorkScreenState> &state)
{
    return state && state->shown();
}

/// The case as it is stored now; held when the stored record cannot be read as that case.
/// The record held since the case was picked may predate an ownership transfer or another
/// participant's send, and publishing writes the case's participants back.
QCoro::Task<QVCase> storedCase(DBServices *services, QVCase held)
{
    QCoro::Task<std::optional<qv::client::DocumentSnapshot>> reading =
        services->findOneById(QStringLiteral("cases"), held.caseId);
    const std::optional<qv::client::DocumentSnapshot> snapshot = co_await reading;
    if (!snapshot || !snapshot->exists())
        co_return held;
    try {
        QVCase stored = QVCase::fromJson(snapshot->data());
        // A stored record whose id differs from the held one is not used, so the held record is
        // returned instead.
        if (stored.caseId == held.caseId)
            co_return stored;
    } catch (const RecordError &error) {
        qCWarning(lcWorkspacePanes) << "the case record cannot be read:" << error.message();
    }
    co_return held;
}

} // namespace

bool VersionActions::menuEnabled(const QVCase &currentCase, const QVVersion &version)
{
    return currentCase.open && version.draft;
}

QCoro::Task<> VersionActions::tap(QPointer<WorkScreenState> state, int index, QVVersion version)
{
    // Nothing has been awaited yet, so only a null pointer needs checking before the state is
    // read.
    if (!state)
        co_return;
    const QString userId = state->userRecord.userId;
    QList<QVVersionUser> unread;
    // The unread records are copied out before the first wait, because state->versionUsers may be
    // reassigned while a mark is awaited (send and the model's load both assign it).
    for (const QVVersionUser &record : std::as_const(state->versionUsers)) {
        if (record.versionId == version.versionId && record.userId == userId && !record.read)
            unread.append(record);
    }
    // The services pointer is taken once; after each wait only the state pointer is rechecked.
    DBServices *services = state->services;
    for (const QVVersionUser &record : std::as_const(unread)) {
        QCoro::Task<> marking = services->versionRead(record);
        co_await marking;
        // Only destruction stops the marking; a hidden state keeps marking and then skips the
        // selection below.
        if (!state)
            co_return;
    }
    if (!stillShown(state))
        co_return;
    // Both fields change inside one setState call, so the current version and the selected row
    // move together.
    state->setState([&] {
        state->currentVersion = version;
        state->selection.selectVersion(index, version.versionId);
    });
}

void VersionActions::selectForMenu(WorkScreenState &state, int index, const QVVersion &version)
{
    // Sets the same two fields as tap, but directly rather than through setState.
    state.currentVersion = version;
    state.selection.selectVersion(index, version.versionId);
}

QCoro::Task<> VersionActions::runMenuItem(QPointer<WorkScreenState> state,
                                          VersionPanePrompts *prompts, QString value,
                                          QVVersion version)
{
    // Enablement is checked again because the menu was built when it opened, and the case may have
    // closed or the version been sent since.
    if (!stillShown(state) || !menuEnabled(state->currentCase, version))
        co_return;
    // The case's open flag and its sent versions decide what the items do; a row of another
    // case than the current one (a stale row) must not borrow them.
    if (version.caseId != state->currentCase.caseId) {
        qCWarning(lcWorkspacePanes) << "version" << version.versionId << "is not of the case shown";
        co_return;
    }
    qCDebug(lcWorkspacePanes) << "version action" << value << version.versionId;
    // deleteDraft only spawns its work, so the redraw below comes before the deletion finishes. An
    // unknown value returns without a redraw.
    if (value == QLatin1String("attachNote"))
        co_await attachNote(state, version);
    else if (value == QLatin1String("deleteVersion"))
        deleteDraft(*state, version);
    else if (value == QLatin1String("addDoc"))
        co_await addDocuments(state, prompts, version);
    else if (value == QLatin1String("addRecipient"))
        co_await addRecipient(state, version);
    else
        co_return;
    // The redraw waits only for the awaited item, not for the writes it spawned. A state hidden
    // meanwhile gets no redraw.
    if (stillShown(state))
        state->requestRedraw();
}

QCoro::Task<> VersionActions::attachNote(QPointer<WorkScreenState> state, QVVersion version)
{
    // A dismissed dialog leaves the note as it is. An accepted result without a versionNote entry
    // converts to an empty string and clears the note.
    const std::optional<QVariantMap> result =
        co_await SharedDialogs::inputVersionName(state->context(), version.note);
    if (!stillShown(state) || !result)
        co_return;
    version.note = result->value(QStringLiteral("versionNote")).toString();
    ErrorBoundary::spawn(state->services->updateVersion(version),
                         QStringLiteral("DBServices.updateVersion"));
}

void VersionActions::deleteDraft(WorkScreenState &state, const QVVersion &version)
{
    // This repeats runMenuItem's case check because deleteDraft is public and can be called
    // directly with any version.
    if (version.caseId != state.currentCase.caseId)
        return;
    // The last version and app directory are passed as copies, so the spawned task does not read
    // the state once started.
    ErrorBoundary::spawn(deleteDraftOrCase(state.services, state.currentCase.lastVersion, version,
                                           state.appDirectory),
                         QStringLiteral("VersionActions.deleteDraft"));
}

QCoro::Task<> VersionActions::deleteDraftOrCase(DBServices *services, QString heldLastVersion,
                                                QVVersion version, QString appDirectory)
{
    // The case record held since the case was picked may predate a send made since (on
    // another computer): only the stored record may tell that nothing was ever sent, for
    // deleting the case deletes every sent version with it. A record that cannot be read
    // leaves the case, and only the draft goes.
    bool neverSent = false;
    // The store is read only when the held record says nothing was sent. For example, if the held
    // lastVersion is the none marker but the stored one now names a version sent elsewhere,
    // neverSent stays false and only the draft is deleted.
    if (heldLastVersion == noneMarker) {
        QCoro::Task<std::optional<qv::client::DocumentSnapshot>> reading =
            services->findOneById(QStringLiteral("cases"), version.caseId);
        const std::optional<qv::client::DocumentSnapshot> stored = co_await reading;
        neverSent =
            stored && stored->exists() &&
            stored->data().value(QStringLiteral("lastVersion")) == qv::Value(QString(noneMarker));
    }
    if (neverSent) {
        QCoro::Task<> deleting = services->deleteCase(version.caseId, appDirectory);
        co_await deleting;
    } else {
        QCoro::Task<> deleting = services->deleteVersion(version.caseId, version, appDirectory);
        co_await deleting;
    }
}

QCoro::Task<> VersionActions::addDocuments(QPointer<WorkScreenState> state,
                                           VersionPanePrompts *prompts, QVVersion version)
{
    if (!prompts)
        co_return;
    // The dialog title is the translated prompt followed by the version's name.
    const QString title = key("selectVersions") + QLatin1Char(' ') + version.name;
    const QList<PickedFile> files = co_await prompts->pickFiles(title);
    // An empty pick counts as cancelled, and nothing is written.
    if (!stillShown(state) || files.isEmpty())
        co_return;
    ErrorBoundary::spawn(state->services->newFilesFromOS(files, version.caseId, version.versionId,
                                                         state->appDirectory),
                         QStringLiteral("DBServices.newFilesFromOS"));
}

QString VersionActions::normalisedAddress(const QString &typed)
{
    return typed.trimmed().toLower();
}

QCoro::Task<> VersionActions::addRecipient(QPointer<WorkScreenState> state, QVVersion version)
{
    const std::optional<QString> typed = co_await SharedDialogs::inputDialog(
        state->context(), key("addRecipient"), key("enterRecipient"), QString());
    if (!stillShown(state) || !typed)
        co_return;
    const QString address = normalisedAddress(*typed);

    std::optional<QVUser> recipient;
    const QList<QVUser> &known = state->knownUsers;
    // The comparison is exact, so a known user whose stored email differs in case is not matched
    // here and goes to the database lookup. Searching from the end makes the most recently
    // appended duplicate win.
    const auto knownUser = std::find_if(known.crbegin(), known.crend(),
                                        [&](const QVUser &user) { return user.email == address; });
    if (knownUser != known.crend()) {
        recipient = *knownUser;
    } else {
        QCoro::Task<std::optional<QVUser>> finding = state->services->findUserByEmail(address);
        recipient = co_await finding;
        if (!stillShown(state))
            co_return;
    }

    if (recipient) {
        const QList<QVVersionUser> &records = state->versionUsers;
        const auto existing =
            std::find_if(records.cbegin(), records.cend(), [&](const QVVersionUser &record) {
                return record.versionId == version.versionId && record.userId == recipient->userId;
            });
        // Any existing record for the same version and user stops the add. Only a removed one is
        // restored; any other status is left as it is.
        if (existing != records.cend()) {
            if (existing->status == ChangeStatus::removed) {
                ErrorBoundary::spawn(state->services->undeleteVersionUser(*existing),
                                     QStringLiteral("DBServices.undeleteVersionUser"));
            }
            co_return;
        }
    } else {
        const std::optional<bool> createGuest =
            co_await SharedDialogs::confirmationDialog(state->context(), key("addGuest"));
        // createGuest != true covers both a refusal and a dismissed dialog.
        if (createGuest != true || !stillShown(state))
            co_return;
        QCoro::Task<std::optional<bool>> guestScreen =
            state->host()->openCreateGuestScreen(address);
        const std::optional<bool> created = co_await guestScreen;
        if (created != true || !stillShown(state))
            co_return;
        // The new guest is looked up again by address once the create screen reports success. A
        // failed lookup ends without adding.
        QCoro::Task<std::optional<QVUser>> finding = state->services->findUserByEmail(address);
        recipient = co_await finding;
        if (!recipient || !stillShown(state))
            co_return;
    }

    // The recipient is appended even when it was found in knownUsers; since lookups search from
    // the end, the newest entry is the one found.
    state->knownUsers.append(*recipient);
    QCoro::Task<> adding = state->services->newVersionUser(
        recipient->userId, version.caseId, version.versionId, false, ChangeStatus::added, true);
    co_await adding;
}

QCoro::Task<> VersionActions::send(QPointer<WorkScreenState> state, QVVersion version)
{
    // Only a draft is sent, and the pointer is checked before the case id is read from the state.
    if (!state || !version.draft)
        co_return;
    // The publishing writes the current case's record: a row of another case (a stale row)
    // would give that case this draft as its last version and leave its own case locked.
    if (version.caseId != state->currentCase.caseId) {
        qCWarning(lcWorkspacePanes) << "version" << version.versionId << "is not of the case shown";
        co_return;
    }
    const QString versionId = version.versionId;
    // The busy mark set here is cleared at the end on every path that still has a state, refusal
    // and caught exception included.
    state->setUpLoadingState(versionId, true);
    DBServices *services = state->services;
    try {
        QCoro::Task<QList<QVVersionDocument>> readingDocuments =
            services->findManyVersionDocuments(versionId);
        QList<QVVersionDocument> documents = co_await readingDocuments;
        if (!state)
            co_return;
        // The fresh records go into the state before the decision, so the panes show exactly what
        // was checked.
        state->versionDocuments = documents;
        QCoro::Task<QList<QVVersionUser>> readingUsers =
            services->findManyVersionUsersByVersion(versionId);
        QList<QVVersionUser> users = co_await readingUsers;
        if (!state)
            co_return;
        state->versionUsers = users;

        if (SendRefusal::refuses(documents, users)) {
            // Not awaited: the busy mark goes while the dialog is still open.
            if (state->shown()) {
                ErrorBoundary::spawn(
                    SharedDialogs::infoDialog(state->context(), key("errorOperation"),
                                              key("identicalVersion"), DialogIcon::failure()),
                    QStringLiteral("send refusal message"));
            }
        } else {
            // The case is re-read just before publishing, so ownership or participants changed
            // elsewhere since selection are not overwritten with the held copy.
            QCoro::Task<QVCase> reading = storedCase(services, state->currentCase);
            QVCase qvCase = co_await reading;
            if (!state)
                co_return;
            // qvCase, users and documents are moved in because none of them is read after the
            // call.
            QCoro::Task<bool> sending =
                services->sendVersion(std::move(qvCase), version, std::move(users),
                                      std::move(documents), state->appDirectory);
            const bool sent = co_await sending;
            if (!state)
                co_return;
            // The lower panes' draft-only items read the selected version; another selected
            // version keeps its own flag.
            if (sent && state->currentVersion.versionId == versionId)
                state->currentVersion.draft = false;
        }
    } catch (...) {
        // A send that ends with an error counts as a failed one: the draft stays as the
        // database has it.
        qCWarning(lcWorkspacePanes) << "sending" << versionId << "ended with an error";
    }
    // A destroyed state is skipped, since there is no mark left to clear.
    if (state)
        state->setUpLoadingState(versionId, false);
}
