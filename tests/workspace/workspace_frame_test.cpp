/*
 * Tests the workspace actions and the frame cycle of WorkScreenState against the store that the
 * WorkspaceTest fixture seeds. It covers search, new cases, the open-case switch, the inbox
 * filter, the four live queries, the profile page and sign-out. WorkspaceFrameTest signs Ann in
 * with two open cases and one closed case. It builds a CaseListModel over her state and waits
 * until the model reports Ready. Each test calls WorkspaceActions, then awaits the next frame or
 * spins the event loop until the model shows the expected case ids. The last test uses two
 * signed-in states over one store to check that one account's update reaches the other's list
 * without any action from the other.
 */
#include "workspace_fixture.h"

#include <backend/database/documentstore.h>
#include <db_schema/qvversion.h>
#include <db_services/dbservices.h>
#include <localisation/localisation.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/workspaceactions.h>

namespace {

using namespace Qt::Literals::StringLiterals;

using Kind = RecordingDialogPresenter::Kind;

class WorkspaceFrameTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // Kept in a member because the profile tests compare the state's record with it.
        m_ann = putUser(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Arm"));
        putCase(QStringLiteral("c1"), QStringLiteral("Alpha"), {u"ann"_s}, 1);
        putCase(QStringLiteral("c2"), QStringLiteral("Beta"), {u"ann"_s}, 2);
        // c3 is closed, so with the open switch on only c1 and c2 are listed, and with it off only
        // c3 is listed.
        putCase(QStringLiteral("c3"), QStringLiteral("Gamma old"), {u"ann"_s}, 3,
                [](QVCase &c) { c.open = false; });
        m_state = signedInState(m_ann);
        m_model = std::make_unique<CaseListModel>(*m_state);
        // The model loads asynchronously; reading cases() before Ready would see an empty or
        // partial list.
        waitForList();
    }

    void waitForList()
    {
        ASSERT_TRUE(spinUntil([&] { return m_model->status() == CaseListModel::Status::Ready; }));
    }

    QStringList shownIds() const
    {
        QStringList ids;
        for (const QVCase &c : m_model->cases())
            ids.append(c.caseId);
        return ids;
    }

    QVUser m_ann;
    std::unique_ptr<WorkScreenState> m_state;
    std::unique_ptr<CaseListModel> m_model;
};

TEST_F(WorkspaceFrameTest, ASearchReplacesTheListAndResetsTheSelection)
{
    // A case and a version are selected so the test can check that the search clears both.
    m_state->selection.selectCase(1, QStringLiteral("c1"));
    m_state->selection.selectVersion(0, QStringLiteral("v1"));
    // The test expects this padded, lower-case text to find only "Beta", which is c2.
    m_state->searchText = QStringLiteral("  beta ");
    await(WorkspaceActions::handleSearch(m_state.get()));
    EXPECT_FALSE(m_state->searching);
    EXPECT_EQ(m_state->selection, WorkspaceSelection{});
    ASSERT_EQ(m_state->searchResults.size(), 1);
    EXPECT_EQ(m_state->searchResults.at(0).caseId, QStringLiteral("c2"));
    // The model picks up the results through the event loop, so the test spins rather than reading
    // the list at once.
    ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"c2"_s}; }));

    // The results stay when the switch turns; nothing found shows the live list again.
    WorkspaceActions::setShowOpenCases(*m_state, false);
    // Waits a frame so the switch has taken effect before checking that the results are still
    // shown.
    await(m_state->nextFrame());
    ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"c2"_s}; }));
    WorkspaceActions::setShowOpenCases(*m_state, true);
    m_state->searchText = QStringLiteral("nothing like it");
    // A search with no match leaves searchResults empty, and the list goes back to the live open
    // cases, c2 then c1.
    await(WorkspaceActions::handleSearch(m_state.get()));
    EXPECT_TRUE(m_state->searchResults.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList({u"c2"_s, u"c1"_s}); }));
}

TEST_F(WorkspaceFrameTest, TheSearchFieldGivesWayToTheIndicatorWhileItRuns)
{
    m_state->searchText = QStringLiteral("alpha");
    QList<bool> seen;
    // Records the searching flag at each rebuild; the expected sequence is one rebuild while the
    // search runs and one after it ends.
    QObject::connect(m_state.get(), &WorkScreenState::rebuilt, m_state.get(),
                     [&] { seen.append(m_state->searching); });
    await(WorkspaceActions::handleSearch(m_state.get()));
    await(m_state->nextFrame());
    EXPECT_EQ(seen, QList<bool>({true, false}));
}

TEST_F(WorkspaceFrameTest, ANewCaseStartsLockedWithADraftAndClearsTheSearch)
{
    m_state->searchText = QStringLiteral("beta");
    await(WorkspaceActions::handleSearch(m_state.get()));
    m_state->selection.selectCase(0, QStringLiteral("c2"));
    // Queues the name the fake input dialog returns; the second newCase call below has no queued
    // answer, which counts as a cancel.
    m_dialogs->answerInput(QStringLiteral(" Delta "));
    // Fixes the clock before the case is created; the test then expects the new case first in the
    // list.
    setNow(at(10));

    await(WorkspaceActions::newCase(m_state.get()));

    ASSERT_EQ(m_dialogs->kinds(), QList<Kind>{Kind::Input});
    EXPECT_EQ(m_dialogs->calls().at(0).title, translate(QStringLiteral("newCase")));
    EXPECT_EQ(m_dialogs->calls().at(0).label, translate(QStringLiteral("theName")));
    EXPECT_EQ(m_state->selection, WorkspaceSelection{});
    EXPECT_TRUE(m_state->searchText.isEmpty());
    EXPECT_TRUE(m_state->searchResults.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return m_model->cases().size() == 3; }));
    const QVCase created = m_model->cases().at(0);
    // The name is stored exactly as typed, spaces included.
    EXPECT_EQ(created.name, QStringLiteral(" Delta "));
    EXPECT_EQ(created.participants, QStringList{u"ann"_s});
    EXPECT_TRUE(created.locked);
    // The lock owner is the creator's first and last name joined by a space.
    EXPECT_EQ(created.lockOwner, QStringLiteral("Ann Arm"));
    const QList<QVVersion> versions =
        await(m_state->services->findManyVersionsBycaseId(created.caseId));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(versions.at(0).draft);

    // Cancelling the name creates nothing.
    await(WorkspaceActions::newCase(m_state.get()));
    // Lets any pending writes and list updates land before counting, so a late creation would show
    // up here.
    settle();
    EXPECT_EQ(m_model->cases().size(), 3);
}

TEST_F(WorkspaceFrameTest, TheNewCaseControlNeedsAFullMemberWithoutPaymentProblem)
{
    EXPECT_TRUE(WorkspaceActions::canCreateCase(*m_state));
    // A payment status of 2 blocks creation; with status 0, guest access blocks it as well.
    m_state->userRecord.paymentStatus = 2;
    EXPECT_FALSE(WorkspaceActions::canCreateCase(*m_state));
    m_state->userRecord.paymentStatus = 0;
    m_state->userRecord.guest = true;
    EXPECT_FALSE(WorkspaceActions::canCreateCase(*m_state));
}

TEST_F(WorkspaceFrameTest, TheSwitchAndTheInboxResetTheSelection)
{
    m_state->selection.selectCase(0, QStringLiteral("c2"));
    WorkspaceActions::toggleInbox(*m_state); // no unread version: no effect
    EXPECT_FALSE(m_state->filter.unreadOnly);
    EXPECT_TRUE(m_state->selection.hasCase());

    // With one unread version, the toggle turns the filter on and clears the selection, and a
    // second toggle turns it off.
    m_state->unreadCount = 1;
    WorkspaceActions::toggleInbox(*m_state);
    EXPECT_TRUE(m_state->filter.unreadOnly);
    EXPECT_FALSE(m_state->selection.hasCase());
    WorkspaceActions::toggleInbox(*m_state);
    EXPECT_FALSE(m_state->filter.unreadOnly);

    m_state->selection.selectCase(0, QStringLiteral("c2"));
    WorkspaceActions::setShowOpenCases(*m_state, false);
    EXPECT_FALSE(m_state->selection.hasCase());
    // With the switch off, only the closed case c3 is listed.
    ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"c3"_s}; }));
}

TEST_F(WorkspaceFrameTest, EveryRebuildReplacesTheFourQueries)
{
    LiveQuery *queries[] = {&m_state->caseQuery(), &m_state->versionQuery(),
                            &m_state->documentQuery(), &m_state->recipientQuery()};
    // A single starting generation is used for all four queries, so they must start level and each
    // advance once per frame.
    const quint64 before = m_state->caseQuery().generation();
    for (int round = 0; round < 5; ++round) {
        m_state->requestRedraw();
        await(m_state->nextFrame());
    }
    for (LiveQuery *query : queries) {
        EXPECT_EQ(query->generation(), before + 5) << query->name().toStdString();
        EXPECT_TRUE(query->isSubscribed());
    }
    // The list is waited for again because every frame replaced its query.
    waitForList();

    // Only the newest subscription reports: one change, one new result.
    int results = 0;
    QObject::connect(&m_state->caseQuery(), &LiveQuery::changed, m_state.get(), [&] {
        if (m_state->caseQuery().status() == LiveQuery::Status::Ready)
            ++results;
    });
    // Rewriting c1 makes the store report a change; exactly one Ready result after settling shows
    // that the replaced subscriptions stay silent.
    putCase(QStringLiteral("c1"), QStringLiteral("Alpha"), {u"ann"_s}, 9);
    ASSERT_TRUE(spinUntil([&] { return results > 0; }));
    settle();
    EXPECT_EQ(results, 1);

    // The queries take the selection of the moment.
    m_state->selection.selectCase(0, QStringLiteral("c1"));
    m_state->requestRedraw();
    await(m_state->nextFrame());
    // With a case selected, the version query rebuilt in this frame reaches Ready.
    EXPECT_TRUE(
        spinUntil([&] { return m_state->versionQuery().status() == LiveQuery::Status::Ready; }));
}

TEST_F(WorkspaceFrameTest, TheProfileReturnsWithTheStoredRecord)
{
    const qv::Timestamp loginTime = m_state->userRecord.lastLogin;
    // The profile page is simulated: it edits the record and writes it back to the store.
    m_host->accountEdit = [this](QVUser &user) {
        user.firstName = QStringLiteral("Annie");
        putRaw(QStringLiteral("users/ann"), user.toJson());
    };
    const quint64 rebuilds = m_state->rebuildCount();
    await(WorkspaceActions::openProfile(m_state.get()));
    // The account route is built from the user id and the app directory, separated by colons.
    EXPECT_EQ(m_host->navigation,
              QStringList{QStringLiteral("account:ann:") + m_state->appDirectory});
    EXPECT_EQ(m_state->userRecord.firstName, QStringLiteral("Annie"));
    // The login time of the session is kept even though the rest of the record is read back from
    // the store.
    EXPECT_EQ(m_state->userRecord.lastLogin, loginTime);
    // Returning from the profile neither schedules a frame nor rebuilds.
    EXPECT_FALSE(m_state->framePending());
    EXPECT_EQ(m_state->rebuildCount(), rebuilds);
}

TEST_F(WorkspaceFrameTest, TheProfileKeepsThePagesEditsWhenTheRecordCannotBeReadBack)
{
    m_host->accountEdit = [this](QVUser &user) {
        user.firstName = QStringLiteral("Annie");
        // Removing the stored record makes the read-back fail, so the edits made on the page are
        // what remain.
        m_store->remove(QStringLiteral("users/ann"));
    };
    await(WorkspaceActions::openProfile(m_state.get()));
    EXPECT_EQ(m_state->userRecord.firstName, QStringLiteral("Annie"));
}

TEST_F(WorkspaceFrameTest, AProfileOpenedBeforeTheStartUpReadTheRecordKeepsTheRecordReadSince)
{
    // Opened on the placeholder; the start-up reads the stored record while the page is open.
    m_state->userRecord = WorkScreenState::placeholderRecord(m_state->loginTime);
    // The callback sets the stored record the way start-up would while the page is open; the test
    // expects that record to be kept.
    m_host->accountEdit = [this](QVUser &) {
        m_state->userRecord = m_ann;
    };
    await(WorkspaceActions::openProfile(m_state.get()));
    EXPECT_EQ(m_state->userRecord.userId, m_ann.userId);
    EXPECT_EQ(m_state->userRecord.firstName, m_ann.firstName);
}

TEST_F(WorkspaceFrameTest, SignOutReplacesTheWorkspaceAfterTheNextFrame)
{
    // Navigation waits for the next frame; a second sign-out adds no second navigation.
    WorkspaceActions::signOut(*m_state);
    EXPECT_TRUE(m_host->navigation.isEmpty());
    await(m_state->nextFrame());
    EXPECT_EQ(m_host->navigation, QStringList{u"login"_s});
    WorkspaceActions::signOut(*m_state);
    settle();
    EXPECT_EQ(m_host->navigation, QStringList{u"login"_s});
}

} // namespace

namespace {

using namespace Qt::Literals::StringLiterals;

// Two signed-in states share one store, each with its own case list.
TEST_F(WorkspaceTest, TwoAccountsEachSeeTheirOwnCasesLive)
{
    const QVUser ann = putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    const QVUser bob = putUser(u"bob"_s, u"Bob"_s, u"Bay"_s);
    QVCase shared = putCase(u"c1"_s, u"Ann's case"_s, {u"ann"_s}, 1);
    putCase(u"c2"_s, u"Bob's case"_s, {u"bob"_s}, 2);

    auto annState = signedInState(ann);
    auto bobState = signedInState(bob);
    CaseListModel annList(*annState);
    CaseListModel bobList(*bobState);
    const auto ids = [](const CaseListModel &model) {
        QStringList result;
        for (const QVCase &c : model.cases())
            result.append(c.caseId);
        return result;
    };
    ASSERT_TRUE(spinUntil([&] { return ids(annList) == QStringList{u"c1"_s}; }));
    ASSERT_TRUE(spinUntil([&] { return ids(bobList) == QStringList{u"c2"_s}; }));

    // Ann takes Bob into her case; his list shows it without any action of his.
    shared.participants.append(u"bob"_s);
    // Ann's update adds Bob as a participant; Bob's list then shows c2 followed by c1.
    await(annState->services->updateCase(shared));
    ASSERT_TRUE(spinUntil([&] { return ids(bobList) == QStringList({u"c2"_s, u"c1"_s}); }));
    EXPECT_EQ(ids(annList), QStringList{u"c1"_s});
}

} // namespace
