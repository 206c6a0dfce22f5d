// The version pane over the embedded backend: the live list, selection, menu actions, sending.
#include "panes_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <backend/database/documentstore.h>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <db_services/dbservices.h>
#include <functional>
#include <localisation/localisation.h>
#include <samplerecords.h>
#include <workspace/panes/paneview.h>
#include <workspace/panes/versionactions.h>
#include <workspace/panes/versionpane.h>
#include <workspace/panes/versionpanemodel.h>

namespace {

// Runs the version pane against the embedded backend store. Tests write records with the put
// helpers and read them back with stored(), where() and exists().
class VersionPaneTest : public PanesTest
{
protected:
    /// A case with one sent version v1 (Ann to Bob) and Ann's draft v2.
    void putSentAndDraft()
    {
        // case1 has ann and bob as participants and v1 as its last version, so it counts as
        // already sent.
        m_case = putCase(QStringLiteral("case1"), {QStringLiteral("ann"), QStringLiteral("bob")},
                         QStringLiteral("v1"));
        // v1 is sent with timestamp 10 and the draft v2 has 20, so v2 sorts first.
        putVersion(QStringLiteral("v1"), QStringLiteral("case1"), false,
                   {QStringLiteral("ann"), QStringLiteral("bob")}, 10);
        // Ann's record on v1 is the sender's, added and read. Bob's is added and unread, giving v1
        // exactly one unread receipt.
        putVersionUser(QStringLiteral("u1"), QStringLiteral("v1"), QStringLiteral("ann"), 1, true,
                       true);
        putVersionUser(QStringLiteral("u2"), QStringLiteral("v1"), QStringLiteral("bob"), 1, false);
        putDocument(QStringLiteral("d1"), QStringLiteral("v1"), 1);
        m_draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                             {QStringLiteral("ann")}, 20);
        // The draft's two records and its document all have status 4 (unchanged), so the draft has
        // nothing new and a send of it is refused.
        putVersionUser(QStringLiteral("u3"), QStringLiteral("v2"), QStringLiteral("ann"), 4, true,
                       true);
        putVersionUser(QStringLiteral("u4"), QStringLiteral("v2"), QStringLiteral("bob"), 4, true);
        putDocument(QStringLiteral("d2"), QStringLiteral("v2"), 4);
    }

    /// putSentAndDraft() with Cyd added to the draft as a new recipient, so that it can be
    /// sent.
    void putDraftWithNewRecipient()
    {
        putSentAndDraft();
        putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"));
        // Cyd's record on v2 has status 1, an added recipient, which is enough for the send check
        // to let the draft go.
        putVersionUser(QStringLiteral("u5"), QStringLiteral("v2"), QStringLiteral("cyd"), 1, true);
    }

    /// The participants stored in the case document at path.
    QStringList storedParticipants(const QString &path)
    {
        // Reads the stored case's participants in stored order, so tests can check the order as
        // well as the members.
        QStringList participants;
        for (const qv::Value &participant :
             stored(path).value(QStringLiteral("participants")).toList())
            participants.append(participant.toString());
        return participants;
    }

    /// The model of the state, loaded for the selected case.
    std::unique_ptr<VersionPaneModel> loadedModel(WorkScreenState &state)
    {
        // finishedLoads is read before the case is selected. Waiting for it to grow therefore
        // waits for a load that started after the selection, not one already finished.
        auto model = std::make_unique<VersionPaneModel>(state);
        const quint64 before = model->finishedLoads();
        selectCase(state, state.currentCase);
        // A timeout is recorded as a test failure, but the model is returned anyway.
        EXPECT_TRUE(spinUntil([&] { return model->finishedLoads() > before; }));
        return model;
    }

    QStringList rowIds(const VersionPaneModel &model) const
    {
        QStringList ids;
        for (const VersionRow &row : model.rows())
            ids.append(row.version.versionId);
        return ids;
    }

    QCoro::Task<> runMenu(const QString &value, const QVVersion &version)
    {
        // Runs a menu entry the way the pane would, with m_prompts answering any file picker and
        // recording its title.
        return VersionActions::runMenuItem(m_state.get(), &m_prompts, value, version);
    }

    // These hold the records as written by putSentAndDraft, not as later changed in the store.
    QVCase m_case;
    QVVersion m_draft;
    ScriptedVersionPrompts m_prompts;
};

} // namespace

// Records exist but no case is selected, so the pane finishes in Ready with nothing to show.
TEST_F(VersionPaneTest, BeforeACaseIsSelectedTheListIsEmpty)
{
    putSentAndDraft();
    VersionPaneModel model(*m_state);
    redraw(*m_state);
    ASSERT_TRUE(spinUntil([&] { return model.status() == PaneStatus::Ready; }));
    EXPECT_TRUE(model.rows().isEmpty());
}

// Either breakage must end in the Failed status in both model and view, with no rows and the
// translated error label visible.
TEST_F(VersionPaneTest, AFailedQueryOrAnUnreadableVersionShowsTheErrorText)
{
    const struct
    {
        const char *name;
        std::function<void(qv::backend::DocumentStore &)> breakIt;
    } cases[] = {
        {"the live query fails",
         [](qv::backend::DocumentStore &store) {
             // Every listen on the versions collection fails.
             store.failAll(qv::backend::Operation::Listen, QStringLiteral("versions"),
                           QStringLiteral("unavailable"));
         }},
        {"a version record lacks a field",
         [this](qv::backend::DocumentStore &store) {
             // Removing the draft field makes v2 unreadable as a version.
             qv::ValueMap broken = stored(QStringLiteral("versions/v2"));
             broken.remove(QStringLiteral("draft"));
             store.set(QStringLiteral("versions/v2"), broken);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putSentAndDraft();
        // The store is broken after the records are written, so the removed field is not restored
        // by putSentAndDraft within the same pass.
        c.breakIt(*m_store);
        m_state->currentCase = m_case;
        QWidget window;
        // The pane is a child of the window, so it is destroyed with the window at the end of each
        // pass.
        auto *pane = new VersionPane(*m_state, &window);
        window.resize(600, 300);
        pane->resize(600, 300);
        // The window is shown so that the error label can report isVisible() as true.
        window.show();
        selectCase(*m_state, m_case);
        ASSERT_TRUE(spinUntil([&] { return pane->model().status() == PaneStatus::Failed; }));
        EXPECT_TRUE(pane->model().rows().isEmpty());
        ASSERT_TRUE(spinUntil([&] { return pane->view()->status() == PaneStatus::Failed; }));
        EXPECT_EQ(pane->view()->rowCount(), 0);
        const QList<QLabel *> labels = pane->view()->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->isVisible() &&
                   label->text() == translate(QStringLiteral("errorLoadingData"));
        }));
        // Failures and the selection are reset so the next pass starts with a working store and no
        // selected case.
        m_store->clearFailures();
        m_state->selection = WorkspaceSelection{};
    }
}

TEST_F(VersionPaneTest, LoadsTheCaseNewestFirstWithTheSharedLists)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    auto model = loadedModel(*m_state);
    // Rows come newest first: v2 (timestamp 20) before v1 (10).
    EXPECT_EQ(rowIds(*model), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")}));
    // Loading also fills the state's shared lists: four version users (u1 to u4), two documents,
    // and two known users with ann first.
    EXPECT_EQ(m_state->versionUsers.size(), 4);
    EXPECT_EQ(m_state->versionDocuments.size(), 2);
    ASSERT_EQ(m_state->knownUsers.size(), 2);
    EXPECT_EQ(m_state->knownUsers[0].userId, QStringLiteral("ann"));
    // rows[1] is v1, where bob's record is the only unread non-sender one.
    EXPECT_EQ(model->rows()[1].unreadReceiptCount, 1);

    // A version written by another client shows through the live query.
    putVersion(QStringLiteral("v0"), QStringLiteral("case1"), false,
               {QStringLiteral("ann"), QStringLiteral("bob")}, 5);
    ASSERT_TRUE(spinUntil([&] { return model->rows().size() == 3; }));
    EXPECT_EQ(rowIds(*model).last(), QStringLiteral("v0"));
}

TEST_F(VersionPaneTest, AVersionWithTheUsersOwnRemovedRecordIsHiddenForThatUserOnly)
{
    putSentAndDraft();
    // u2 is rewritten with status 3, so bob's own record of v1 is now removed.
    putVersionUser(QStringLiteral("u2"), QStringLiteral("v1"), QStringLiteral("bob"), 3, false);

    RecordingWorkspaceHost bobHost;
    // A second state for bob with its own host, so his screens do not mix with ann's.
    auto bob = makeState(m_bob, &bobHost);
    bob->currentCase = m_case;
    auto bobModel = loadedModel(*bob);
    // Bob sees nothing. His removed record hides v1, and the draft v2 is absent from his list, as
    // in the tap test where he sees only v1.
    EXPECT_TRUE(rowIds(*bobModel).isEmpty());
    // The removed record is also dropped from bob's shared list of version users.
    EXPECT_TRUE(std::none_of(bob->versionUsers.cbegin(), bob->versionUsers.cend(),
                             [](const QVVersionUser &r) { return r.id == QLatin1String("u2"); }));

    m_state->currentCase = m_case;
    // Ann keeps both versions because only bob's record was removed.
    auto annModel = loadedModel(*m_state);
    EXPECT_EQ(rowIds(*annModel), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")}));
}

TEST_F(VersionPaneTest, TapMarksTheUsersUnreadReceiptsBeforeSelecting)
{
    putSentAndDraft();
    RecordingWorkspaceHost bobHost;
    auto bob = makeState(m_bob, &bobHost);
    bob->currentCase = m_case;
    // Bob sees only v1, bold because his record u2 is unread.
    auto model = loadedModel(*bob);
    ASSERT_EQ(model->rows().size(), 1);
    EXPECT_TRUE(model->rows()[0].bold);

    // tap() writes the read flag and then selects, so by the time the selection is set u2 is
    // already stored as read.
    await(VersionActions::tap(bob.get(), 0, model->rows()[0].version));
    EXPECT_TRUE(stored(QStringLiteral("versionusers/u2")).value(QStringLiteral("read")).toBool());
    // u1 was already read and stays read.
    EXPECT_TRUE(stored(QStringLiteral("versionusers/u1")).value(QStringLiteral("read")).toBool());
    EXPECT_EQ(bob->selection.selectedVersionId, QStringLiteral("v1"));
    EXPECT_EQ(bob->selection.selectedVersionIndex, 0);
    EXPECT_EQ(bob->currentVersion.versionId, QStringLiteral("v1"));
    // The row loses bold only once the live query delivers the changed record.
    ASSERT_TRUE(spinUntil([&] { return !model->rows().isEmpty() && !model->rows()[0].bold; }));
    EXPECT_TRUE(model->isSelected(0));
}

// selectForMenu is the secondary-press path: the selection moves, but no read flag is written and
// no rebuild happens.
TEST_F(VersionPaneTest, SecondaryPressSelectsWithoutMarkingOrRedrawing)
{
    putSentAndDraft();
    RecordingWorkspaceHost bobHost;
    auto bob = makeState(m_bob, &bobHost);
    bob->currentCase = m_case;
    auto model = loadedModel(*bob);
    // Events are settled first so that rebuilds caused by the load are counted before the press.
    settleEvents();
    const quint64 rebuilds = bob->rebuildCount();
    VersionActions::selectForMenu(*bob, 0, model->rows()[0].version);
    settleEvents();
    EXPECT_EQ(bob->rebuildCount(), rebuilds);
    EXPECT_EQ(bob->selection.selectedVersionId, QStringLiteral("v1"));
    EXPECT_FALSE(stored(QStringLiteral("versionusers/u2")).value(QStringLiteral("read")).toBool());
}

TEST_F(VersionPaneTest, AttachNoteStoresTheEditedNoteAndAcceptsAnEmptyOne)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    // Queues the text that the note dialog will return.
    m_dialogs->answerVersionNote(QStringLiteral("Please check page 2"));
    await(runMenu(QStringLiteral("attachNote"), m_draft));
    ASSERT_TRUE(spinUntil([&] {
        return stored(QStringLiteral("versions/v2")).value(QStringLiteral("note")).toString() ==
               QLatin1String("Please check page 2");
    }));

    // The held draft is given the stored note, which the next dialog is expected to open with.
    m_draft.note = QStringLiteral("Please check page 2");
    // An empty answer is stored as an empty note rather than being ignored.
    m_dialogs->answerVersionNote(QString());
    await(runMenu(QStringLiteral("attachNote"), m_draft));
    EXPECT_TRUE(spinUntil([&] {
        return stored(QStringLiteral("versions/v2"))
            .value(QStringLiteral("note"))
            .toString()
            .isEmpty();
    }));
    ASSERT_EQ(m_dialogs->calls().size(), 2);
    // The second dialog opened with the note stored by the first.
    EXPECT_EQ(m_dialogs->calls()[1].text, QStringLiteral("Please check page 2"));

    // Cancelled: nothing changes.
    await(runMenu(QStringLiteral("attachNote"), m_draft));
    // No note answer was queued for this third call, and the note stays empty.
    settleEvents();
    EXPECT_TRUE(
        stored(QStringLiteral("versions/v2")).value(QStringLiteral("note")).toString().isEmpty());
}

// Both guards are checked: a sent version refuses a note, and a closed case refuses deletion.
// Neither opens a dialog.
TEST_F(VersionPaneTest, MenuActionsDoNothingForASentVersionOrAnArchivedCase)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    QVVersion sent = m_draft;
    sent.draft = false;
    await(runMenu(QStringLiteral("attachNote"), sent));
    // Only the held case is closed. The stored case stays open.
    m_state->currentCase.open = false;
    await(runMenu(QStringLiteral("deleteVersion"), m_draft));
    settleEvents();
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("versions/v2")));
}

TEST_F(VersionPaneTest, AnotherCaseDropsTheRowsAtOnceAndStaleRowsActOnNothing)
{
    putSentAndDraft();
    // case2 holds only the draft w1 and has no last version.
    const QVCase other = putCase(QStringLiteral("case2"), {QStringLiteral("ann")});
    putVersion(QStringLiteral("w1"), QStringLiteral("case2"), true, {QStringLiteral("ann")}, 5);
    m_state->currentCase = m_case;
    std::unique_ptr<VersionPaneModel> model = loadedModel(*m_state);
    ASSERT_EQ(rowIds(*model), (QStringList{QStringLiteral("v2"), QStringLiteral("v1")}));

    // What the pane holds each time the query moves on (read after the model took it in).
    QList<std::pair<QStringList, PaneStatus>> seen;
    // Records what the pane holds each time the version query changes, after the model has taken
    // the change in.
    QObject::connect(&m_state->versionQuery(), &LiveQuery::changed, model.get(), [&] {
        seen.append({rowIds(*model), model->status()});
    });
    // The case is switched by hand: current case, selection, then a redraw request.
    m_state->currentCase = other;
    m_state->selection.selectCase(0, other.caseId);
    m_state->requestRedraw();
    ASSERT_TRUE(spinUntil([&] { return rowIds(*model) == QStringList{QStringLiteral("w1")}; }));
    ASSERT_FALSE(seen.isEmpty());
    // The first change seen already has no rows and the Waiting status, so the old case's rows are
    // never shown under the new case.
    EXPECT_EQ(seen.first(), std::make_pair(QStringList(), PaneStatus::Waiting));

    // A menu opened on the old case's draft: the never-sent case shown now stays, and no file
    // goes anywhere.
    m_prompts.answer = {scratchFile(QStringLiteral("plan.txt"), "plan")};
    // Both actions target v2 of case1 while case2 is current.
    await(runMenu(QStringLiteral("deleteVersion"), m_draft));
    await(runMenu(QStringLiteral("addDoc"), m_draft));
    settleEvents();
    // Deleting a never-sent case's only draft would remove the case, so case2 and w1 still
    // existing shows that the stale delete did not reach the shown case.
    EXPECT_TRUE(exists(QStringLiteral("cases/case2")));
    EXPECT_TRUE(exists(QStringLiteral("versions/w1")));
    EXPECT_TRUE(exists(QStringLiteral("versions/v2")));
    EXPECT_TRUE(m_prompts.titles.isEmpty());
    // No document record was written into case2.
    EXPECT_EQ(where(QStringLiteral("versiondocuments"), QStringLiteral("caseId"),
                    qv::Value(QStringLiteral("case2")))
                  .size(),
              0);
}

TEST_F(VersionPaneTest, DeletingTheDraftOfANeverSentCaseDeletesTheCase)
{
    // case9 is created without a last version, so it counts as never sent.
    const QVCase fresh = putCase(QStringLiteral("case9"), {QStringLiteral("ann")});
    const QVVersion draft =
        putVersion(QStringLiteral("v9"), QStringLiteral("case9"), true, {QStringLiteral("ann")}, 1);
    putVersionUser(QStringLiteral("u9"), QStringLiteral("v9"), QStringLiteral("ann"), 1, true,
                   true);
    m_state->currentCase = fresh;
    m_state->selection.selectCase(0, fresh.caseId);
    // Deleting its only draft removes the version and the whole case.
    await(runMenu(QStringLiteral("deleteVersion"), draft));
    ASSERT_TRUE(spinUntil([&] { return !exists(QStringLiteral("cases/case9")); }));
    EXPECT_FALSE(exists(QStringLiteral("versions/v9")));
}

TEST_F(VersionPaneTest, DeletingAReplyDraftKeepsTheCaseAndUnlocksIt)
{
    putSentAndDraft();
    // The stored case is locked before the delete, so the unlock can be observed.
    qv::ValueMap locked = stored(QStringLiteral("cases/case1"));
    locked.insert(QStringLiteral("locked"), true);
    m_store->set(QStringLiteral("cases/case1"), locked);
    m_state->currentCase = m_case;
    m_state->selection.selectCase(0, m_case.caseId);
    // case1 has a sent version v1, so deleting the reply draft keeps the case.
    await(runMenu(QStringLiteral("deleteVersion"), m_draft));
    ASSERT_TRUE(spinUntil([&] { return !exists(QStringLiteral("versions/v2")); }));
    ASSERT_TRUE(spinUntil([&] {
        return !stored(QStringLiteral("cases/case1")).value(QStringLiteral("locked")).toBool();
    }));
    EXPECT_TRUE(exists(QStringLiteral("versions/v1")));
}

TEST_F(VersionPaneTest, DeletingADraftKeepsACaseSentSinceItWasPicked)
{
    putSentAndDraft();
    // The case was picked before its first version went out (sent since, from another
    // computer); the record held still says nothing was sent.
    qv::ValueMap locked = stored(QStringLiteral("cases/case1"));
    locked.insert(QStringLiteral("locked"), true);
    m_store->set(QStringLiteral("cases/case1"), locked);
    // The held case claims nothing was sent (noneMarker), while the stored case still names v1.
    QVCase picked = m_case;
    picked.lastVersion = QString(noneMarker);
    m_state->currentCase = picked;
    m_state->selection.selectCase(0, picked.caseId);
    await(runMenu(QStringLiteral("deleteVersion"), m_draft));
    // Both ways end by clearing the lock: unlocked, or gone with the case.
    ASSERT_TRUE(spinUntil([&] {
        return !stored(QStringLiteral("cases/case1")).value(QStringLiteral("locked")).toBool();
    }));
    EXPECT_FALSE(exists(QStringLiteral("versions/v2")));
    // The case and all of v1 survive, so the delete followed the stored case, not the held one.
    EXPECT_TRUE(exists(QStringLiteral("cases/case1")));
    EXPECT_TRUE(exists(QStringLiteral("versions/v1")));
    EXPECT_TRUE(exists(QStringLiteral("versiondocuments/d1")));
}

TEST_F(VersionPaneTest, AddDocumentsAttachesThePickedFiles)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    m_state->selection.selectCase(0, m_case.caseId);
    m_state->selection.selectVersion(0, m_draft.versionId);
    // Two picked files, both attached to the draft from a single picker.
    m_prompts.answer = {scratchFile(QStringLiteral("plan.txt"), "plan"),
                        scratchFile(QStringLiteral("data.csv"), "a,b")};
    await(runMenu(QStringLiteral("addDoc"), m_draft));
    ASSERT_EQ(m_prompts.titles.size(), 1);
    // The picker title is the translated prompt, a space, and the version name.
    EXPECT_EQ(m_prompts.titles[0],
              translate(QStringLiteral("selectVersions")) + QStringLiteral(" Ann Author"));
    // d2 plus the two picked files makes 3 documents on v2.
    ASSERT_TRUE(spinUntil([&] {
        return where(QStringLiteral("versiondocuments"), QStringLiteral("versionId"),
                     qv::Value(QStringLiteral("v2")))
                   .size() == 3;
    }));

    // An empty answer attaches nothing, so the count stays 3.
    m_prompts.answer.clear();
    await(runMenu(QStringLiteral("addDoc"), m_draft));
    settleEvents();
    EXPECT_EQ(where(QStringLiteral("versiondocuments"), QStringLiteral("versionId"),
                    qv::Value(QStringLiteral("v2")))
                  .size(),
              3);
}

TEST_F(VersionPaneTest, AddRecipientTrimsAndLowersTheAddressThenComparesExactly)
{
    putSentAndDraft();
    // Cyd's stored email is lower case, while Cap's keeps capitals.
    putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"),
            QStringLiteral("cyd@example.test"));
    putUser(QStringLiteral("cap"), QStringLiteral("Cap"), QStringLiteral("Stored"),
            QStringLiteral("Cap@Example.test"));
    m_state->currentCase = m_case;
    auto model = loadedModel(*m_state);
    m_state->selection.selectVersion(0, m_draft.versionId);

    m_dialogs->answerInput(QStringLiteral("  Cyd@Example.TEST \t"));
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    const auto cyd = where(QStringLiteral("versionusers"), QStringLiteral("userId"),
                           qv::Value(QStringLiteral("cyd")));
    ASSERT_EQ(cyd.size(), 1);
    EXPECT_EQ(cyd[0].value(QStringLiteral("versionId")).toString(), QStringLiteral("v2"));
    // The new record is added (status 1), read, and not the sender's.
    EXPECT_EQ(cyd[0].value(QStringLiteral("status")).toInt(), ChangeStatus::added);
    EXPECT_TRUE(cyd[0].value(QStringLiteral("read")).toBool());
    EXPECT_FALSE(cyd[0].value(QStringLiteral("sender")).toBool());
    // Cyd joins the known users, so the recipient rows can show his name.
    EXPECT_TRUE(std::any_of(m_state->knownUsers.cbegin(), m_state->knownUsers.cend(),
                            [](const QVUser &u) { return u.userId == QLatin1String("cyd"); }));
    // The input dialog is the first call, with the translated title and label.
    const auto &input = m_dialogs->calls().first();
    EXPECT_EQ(input.title, translate(QStringLiteral("addRecipient")));
    EXPECT_EQ(input.label, translate(QStringLiteral("enterRecipient")));

    // A stored address with capitals is not found by its lower-case form: a guest is offered.
    m_dialogs->answerInput(QStringLiteral("Cap@Example.test"));
    // Declining the guest confirmation ends the add: no record for cap and no guest screen.
    m_dialogs->answerConfirmation(false);
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    EXPECT_TRUE(where(QStringLiteral("versionusers"), QStringLiteral("userId"),
                      qv::Value(QStringLiteral("cap")))
                    .isEmpty());
    // The last dialog opened is that guest confirmation.
    EXPECT_EQ(m_dialogs->kinds().last(), RecordingDialogPresenter::Kind::Confirmation);
    EXPECT_TRUE(m_host.guestScreens.isEmpty());
}

TEST_F(VersionPaneTest, AddingSomeoneWithARecordAddsNothingAndRestoresARemovedOne)
{
    putSentAndDraft();
    // u4, bob's record on v2, is rewritten with status 3, a removed recipient.
    putVersionUser(QStringLiteral("u4"), QStringLiteral("v2"), QStringLiteral("bob"), 3, true);
    m_state->currentCase = m_case;
    auto model = loadedModel(*m_state);
    m_state->selection.selectVersion(0, m_draft.versionId);
    // Counts every record of the draft, whatever its status.
    const auto recordsOfDraft = [this] {
        return where(QStringLiteral("versionusers"), QStringLiteral("versionId"),
                     qv::Value(QStringLiteral("v2")))
            .size();
    };

    // The upper-case input is lowered and matches bob. His removed record is set back to added
    // instead of a second record being written.
    m_dialogs->answerInput(QStringLiteral("BOB@example.test"));
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    ASSERT_TRUE(spinUntil([&] {
        return stored(QStringLiteral("versionusers/u4")).value(QStringLiteral("status")).toInt() ==
               ChangeStatus::added;
    }));
    // Still only u3 and u4.
    EXPECT_EQ(recordsOfDraft(), 2);

    // Ann already has a live record on v2, so nothing is added.
    m_dialogs->answerInput(QStringLiteral("ann@example.test"));
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    settleEvents();
    EXPECT_EQ(recordsOfDraft(), 2);
    // Only the two input dialogs opened. An existing recipient brings no confirmation or info
    // dialog.
    EXPECT_EQ(m_dialogs->kinds(),
              (QList<RecordingDialogPresenter::Kind>{RecordingDialogPresenter::Kind::Input,
                                                     RecordingDialogPresenter::Kind::Input}));
}

TEST_F(VersionPaneTest, AnUnknownAddressCreatesAGuestAfterConfirmation)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    auto model = loadedModel(*m_state);
    m_state->selection.selectVersion(0, m_draft.versionId);
    // The host stands in for the guest screen: guestAnswer is its result and guestHook writes the
    // user it would create.
    m_host.guestAnswer = true;
    m_host.guestHook = [this](const QString &email) {
        putUser(QStringLiteral("guest1"), QStringLiteral("Gus"), QStringLiteral("Guest"), email);
    };

    // The leading space is trimmed and the address lowered before it reaches the guest screen.
    m_dialogs->answerInput(QStringLiteral(" New.Person@Example.test"));
    m_dialogs->answerConfirmation(true);
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    EXPECT_EQ(m_host.guestScreens, QStringList{QStringLiteral("new.person@example.test")});
    // The second dialog, the confirmation, shows the addGuest text.
    EXPECT_EQ(m_dialogs->calls()[1].text, translate(QStringLiteral("addGuest")));
    // The created guest gets a record on the draft.
    const auto guest = where(QStringLiteral("versionusers"), QStringLiteral("userId"),
                             qv::Value(QStringLiteral("guest1")));
    ASSERT_EQ(guest.size(), 1);
    EXPECT_EQ(guest[0].value(QStringLiteral("versionId")).toString(), QStringLiteral("v2"));

    // The guest screen closed without creating anyone: nothing is added.
    m_host.guestAnswer = false;
    // With no hook, no user exists for the address when the screen returns.
    m_host.guestHook = {};
    m_dialogs->answerInput(QStringLiteral("other@example.test"));
    m_dialogs->answerConfirmation(true);
    await(runMenu(QStringLiteral("addRecipient"), m_draft));
    // A second guest screen opened, yet the draft keeps three records: u3, u4 and the first
    // guest's.
    EXPECT_EQ(m_host.guestScreens.size(), 2);
    EXPECT_EQ(where(QStringLiteral("versionusers"), QStringLiteral("versionId"),
                    qv::Value(QStringLiteral("v2")))
                  .size(),
              3);
}

TEST_F(VersionPaneTest, SendIsRefusedForADraftWithNothingNew)
{
    putSentAndDraft();
    m_state->currentCase = m_case;
    m_state->currentVersion = m_draft;
    // The draft's records and document are all unchanged, so the send stops at the check with one
    // info dialog.
    await(VersionActions::send(m_state.get(), m_draft));
    settleEvents();
    ASSERT_EQ(m_dialogs->calls().size(), 1);
    const auto &dialog = m_dialogs->calls()[0];
    EXPECT_EQ(dialog.kind, RecordingDialogPresenter::Kind::Info);
    EXPECT_EQ(dialog.title, translate(QStringLiteral("errorOperation")));
    EXPECT_EQ(dialog.text, translate(QStringLiteral("identicalVersion")));
    // The dialog uses the failure icon.
    EXPECT_EQ(dialog.icon, DialogIcon::failure());
    EXPECT_TRUE(stored(QStringLiteral("versions/v2")).value(QStringLiteral("draft")).toBool());
    // Neither the stored nor the held version loses its draft flag, and the busy mark is cleared.
    EXPECT_TRUE(m_state->currentVersion.draft);
    EXPECT_FALSE(m_state->isUpLoading(QStringLiteral("v2")));
    // The state's shared lists are replaced by the draft's own two records and one document.
    EXPECT_EQ(m_state->versionUsers.size(), 2) << "the draft's own records replace the lists";
    EXPECT_EQ(m_state->versionDocuments.size(), 1);
}

TEST_F(VersionPaneTest, ADraftWithOnlyANewRecipientIsSent)
{
    putSentAndDraft();
    putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"));
    // Cyd's added record alone makes the draft sendable.
    putVersionUser(QStringLiteral("u5"), QStringLiteral("v2"), QStringLiteral("cyd"), 1, true);
    m_state->currentCase = m_case;
    m_state->currentVersion = m_draft;

    QList<bool> marks;
    // Each rebuild records whether v2 is marked as uploading, tracing the busy mark through the
    // send.
    QObject::connect(m_state.get(), &WorkScreenState::rebuilt,
                     [&] { marks.append(m_state->isUpLoading(QStringLiteral("v2"))); });
    await(VersionActions::send(m_state.get(), m_draft));
    settleEvents();
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    // The stored and the held version both lose the draft flag.
    EXPECT_FALSE(stored(QStringLiteral("versions/v2")).value(QStringLiteral("draft")).toBool());
    EXPECT_FALSE(m_state->currentVersion.draft);
    EXPECT_FALSE(m_state->isUpLoading(QStringLiteral("v2")));
    // Cyd's record is set to unread once the version is sent.
    EXPECT_FALSE(stored(QStringLiteral("versionusers/u5")).value(QStringLiteral("read")).toBool());
    QStringList participants;
    const qv::Value stored =
        this->stored(QStringLiteral("cases/case1")).value(QStringLiteral("participants"));
    for (const qv::Value &participant : stored.toList())
        participants.append(participant.toString());
    // The stored case gains cyd as a participant.
    EXPECT_TRUE(participants.contains(QStringLiteral("cyd")));
    // At least one rebuild must have happened for the marks to mean anything.
    ASSERT_FALSE(marks.isEmpty());
    EXPECT_TRUE(marks.first()) << "the send icon is replaced while the send runs";
    EXPECT_FALSE(marks.last());
}

TEST_F(VersionPaneTest, ASendThatFailsOrThrowsKeepsTheDraftAndClearsTheBusyMark)
{
    using qv::backend::Operation;
    // Each case makes one step of the send fail. In both, the draft must stay a draft and the busy
    // mark must be cleared.
    const struct
    {
        const char *name;
        Operation operation;
        const char *path;
    } cases[] = {
        // The publishing write is refused: the service reports and answers false.
        {"fails", Operation::Update, "versions/v2"},
        // A recipient added and taken away again cannot be dropped: the error leaves the
        // service.
        {"throws", Operation::Delete, "versionusers/u6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putSentAndDraft();
        putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"));
        putVersionUser(QStringLiteral("u5"), QStringLiteral("v2"), QStringLiteral("cyd"), 1, true);
        // u6 is a second record of bob on v2 with status 3 but orgStatus 1, so it was added and
        // then removed within this draft.
        QVVersionUser addedThenRemoved = qv::test::SampleRecords::versionUser(
            QStringLiteral("u6"), QStringLiteral("case1"), QStringLiteral("v2"),
            QStringLiteral("bob"), 3, at(0), true, false);
        addedThenRemoved.orgStatus = 1;
        qv::test::SampleRecords::write(*m_store, addedThenRemoved);
        // Only the next matching operation fails, so every other step runs normally.
        m_store->failNext(c.operation, QLatin1String(c.path), QStringLiteral("unavailable"));
        m_state->currentCase = m_case;
        m_state->currentVersion = m_draft;

        await(VersionActions::send(m_state.get(), m_draft));
        EXPECT_TRUE(stored(QStringLiteral("versions/v2")).value(QStringLiteral("draft")).toBool());
        EXPECT_TRUE(m_state->currentVersion.draft);
        EXPECT_FALSE(m_state->isUpLoading(QStringLiteral("v2")));
        // Work done before the failure stays done.
        EXPECT_EQ(exists(QStringLiteral("versionusers/u6")), c.operation == Operation::Delete);
        // Clears any failure left unused before the next pass rewrites the records.
        m_store->clearFailures();
    }
}

// Send keeps the participants stored at send time and extends them, rather than writing back the
// list held since the case was picked.
TEST_F(VersionPaneTest, SendingKeepsAnOwnershipTransferMadeSinceTheCaseWasPicked)
{
    putDraftWithNewRecipient();
    m_state->currentCase = m_case;
    m_state->currentVersion = m_draft;
    // Handed to Bob after it was picked, as the transfer writes it.
    qv::ValueMap transferred = stored(QStringLiteral("cases/case1"));
    // The stored order becomes bob, then ann.
    transferred.insert(QStringLiteral("participants"),
                       qv::Value(QStringList{QStringLiteral("bob"), QStringLiteral("ann")}));
    m_store->set(QStringLiteral("cases/case1"), transferred);

    await(VersionActions::send(m_state.get(), m_draft));
    EXPECT_FALSE(stored(QStringLiteral("versions/v2")).value(QStringLiteral("draft")).toBool());
    // Cyd is appended after the stored order.
    EXPECT_EQ(storedParticipants(QStringLiteral("cases/case1")),
              (QStringList{QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("cyd")}));
}

TEST_F(VersionPaneTest, AStaleDraftRowSendsNothingIntoTheCaseShownNow)
{
    putDraftWithNewRecipient();
    const QVCase other = putCase(QStringLiteral("case2"), {QStringLiteral("ann")});
    // The whole stored case2 is kept so it can be compared field by field after the send.
    const qv::ValueMap otherBefore = stored(QStringLiteral("cases/case2"));
    // A secondary press on another case row moves the current case without a redraw, so the
    // send icon of the old case's draft is still there to be pressed.
    m_state->currentCase = other;
    m_state->selection.selectCase(0, other.caseId);
    // The current version is still the old case's draft, as a stale row would leave it.
    m_state->currentVersion = m_draft;

    await(VersionActions::send(m_state.get(), m_draft));
    settleEvents();
    // case2 is untouched and v2 stays a draft, so nothing from case1 was sent into the case shown
    // now.
    EXPECT_EQ(stored(QStringLiteral("cases/case2")), otherBefore);
    EXPECT_TRUE(stored(QStringLiteral("versions/v2")).value(QStringLiteral("draft")).toBool());
    EXPECT_TRUE(m_state->currentVersion.draft);
    EXPECT_FALSE(m_state->isUpLoading(QStringLiteral("v2")));
}

TEST_F(VersionPaneTest, SendingASentVersionDoesNothing)
{
    putSentAndDraft();
    QVVersion sent = m_draft;
    sent.draft = false;
    // A non-draft version is never marked as uploading, and no dialog opens.
    await(VersionActions::send(m_state.get(), sent));
    settleEvents();
    EXPECT_FALSE(m_state->uploadingVersions.contains(QStringLiteral("v2")));
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
}
