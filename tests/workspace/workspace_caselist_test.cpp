/*
 * Checks the workspace case list against the embedded backend. It covers which cases a signed-in
 * user sees and in what order, the values and texts of each row, the unread badge and tray icon,
 * and the session limit. It also covers selection by tap and right-click, and the case menu with
 * each of its actions. The fixture stores two users, opens a WorkScreenState and a CaseListModel
 * on it, and waits for the model's first Ready list. Later changes are written straight into the
 * store and observed by spinning the event loop until the model or the stored documents catch up.
 * Dialog answers are scripted through the recording presenter before each action runs.
 */
#include "workspace_fixture.h"

#include <db_schema/nonemarker.h>
#include <db_services/dbservices.h>
#include <localisation/localisation.h>
#include <workspace/caselist/caseactions.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/caselist/casemenu.h>
#include <workspace/caselist/caserowvalues.h>

namespace {

using namespace Qt::Literals::StringLiterals;

using Kind = RecordingDialogPresenter::Kind;

// Adds a model over a signed-in state for one of two stored users, with helpers that wait for its
// lists and read stored cases.
class CaseListTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        // Both users are stored before any test, so participant lists and the owner lookup can
        // resolve them.
        WorkspaceTest::SetUp();
        m_ann = putUser(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Arm"));
        m_bob = putUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Bay"));
    }

    /// A model on a signed-in state, once its first list is shown.
    void open(const QVUser &user)
    {
        // The state has already run its first frame before the model is made on it.
        m_state = signedInState(user);
        m_model = std::make_unique<CaseListModel>(*m_state);
        waitForList();
    }

    void waitForList()
    {
        ASSERT_TRUE(spinUntil([&] { return m_model->status() == CaseListModel::Status::Ready; }));
        // A short settle after Ready lets events already queued behind it run before the test
        // reads the rows.
        settle(100);
    }

    /// Rebuilds the workspace and waits for the new list.
    void rebuild()
    {
        // Requests a redraw, awaits its frame, then waits for the model's next Ready list; without
        // the last wait the old rows could still be showing.
        m_state->requestRedraw();
        await(m_state->nextFrame());
        waitForList();
    }

    /// Waits until the rows are the expected cases: a rebuild's new list follows its frame.
    void expectShown(const QStringList &expected)
    {
        // The wait's own result is ignored, so on a timeout the EXPECT below reports the rows
        // actually shown.
        spinUntil([&] { return shownIds() == expected; });
        EXPECT_EQ(shownIds(), expected);
    }

    QStringList shownIds() const
    {
        QStringList ids;
        for (const QVCase &c : m_model->cases())
            ids.append(c.caseId);
        return ids;
    }

    QVCase storedCase(const char *id) const
    {
        // Reads cases/<id> as stored now; the optional is dereferenced, so the document must
        // exist.
        return QVCase::fromJson(*stored(QStringLiteral("cases/") + QLatin1String(id)));
    }

    QVUser m_ann;
    QVUser m_bob;
    std::unique_ptr<WorkScreenState> m_state;
    std::unique_ptr<CaseListModel> m_model;
};

TEST_F(CaseListTest, RowsFollowTheLastUpdateNotTheCreation)
{
    putCase(QStringLiteral("c1"), QStringLiteral("Old"), {u"ann"_s}, 10,
            [](QVCase &c) { c.created = at(-10); });
    putCase(QStringLiteral("c2"), QStringLiteral("New"), {u"bob"_s, u"ann"_s}, 30,
            [](QVCase &c) { c.created = at(-500); });
    putCase(QStringLiteral("c3"), QStringLiteral("Mid"), {u"ann"_s}, 20);
    putCase(QStringLiteral("c4"), QStringLiteral("Not mine"), {u"bob"_s}, 40);
    putCase(QStringLiteral("c5"), QStringLiteral("Archived"), {u"ann"_s}, 50,
            [](QVCase &c) { c.open = false; });
    open(m_ann);
    // c4 lacks ann and c5 is closed, so both are left out. c2, c3 and c1 are ordered by updated
    // time (30, 20, 10 minutes), newest first, although c2 was created earliest and c1 latest.
    expectShown({u"c2"_s, u"c3"_s, u"c1"_s});

    // The live list follows the database.
    putCase(QStringLiteral("c1"), QStringLiteral("Old"), {u"ann"_s}, 60);
    // Rewriting c1 with updated at 60 minutes must move it to the top without reopening the model.
    ASSERT_TRUE(spinUntil([&] { return shownIds().value(0) == QStringLiteral("c1"); }));
}

TEST_F(CaseListTest, ACaseStoredUnderAnotherIdThanItsOwnIsLeftOut)
{
    putCase(QStringLiteral("c1"), QStringLiteral("Real"), {u"ann"_s}, 10);
    QVCase forged = putCase(QStringLiteral("x1"), QStringLiteral("Forged"), {u"ann"_s}, 20);
    // The document at cases/x1 now carries another caseId in its body, and it must not appear in
    // the list.
    forged.caseId = QStringLiteral("Invoices");
    putRaw(QStringLiteral("cases/x1"), forged.toJson());
    open(m_ann);
    expectShown({u"c1"_s});
}

TEST_F(CaseListTest, RowValuesAndDateTexts)
{
    // Dates are in local time, so the expected texts do not depend on the machine's time zone.
    const QDateTime created(QDate(2024, 3, 3), QTime(9, 30), Qt::LocalTime);
    QVCase own;
    own.participants = {u"ann"_s};
    own.created = qv::Timestamp::fromDateTime(created);
    own.updated = qv::Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 3), QTime(14, 5)));
    own.open = true;
    own.locked = true;
    own.lockOwner = QStringLiteral("Ann Arm");
    EXPECT_EQ(CaseRowValues::createdText(own), QStringLiteral("03/03/2024"));
    // The expected updated text begins with nine spaces of padding before the date and time.
    EXPECT_EQ(CaseRowValues::updatedText(own), QStringLiteral("         03/03/2024, 14:05"));

    // Ann is first among the participants, so she is the owner. Both tooltips call her "you", and
    // the lock owner's stored name matches her first and last name.
    auto state = makeState(QStringLiteral("ann"));
    state->userRecord = m_ann;
    CaseRowValues values = CaseRowValues::of(own, *state);
    EXPECT_TRUE(values.own);
    EXPECT_EQ(values.ownerTooltip, translate(QStringLiteral("owner")) + QStringLiteral(": ") +
                                       translate(QStringLiteral("you")));
    EXPECT_EQ(values.lockTooltip, translate(QStringLiteral("you")));
    // An open case offers archiving as its status entry.
    EXPECT_EQ(values.statusLabel, translate(QStringLiteral("archive")));
    EXPECT_EQ(values.statusIcon, char32_t(0xF187));

    // Putting bob first makes him the owner. With no known users, the owner tooltip is empty and
    // the lock tooltip is the stored lock owner's name.
    QVCase others = own;
    others.participants = {u"bob"_s, u"ann"_s};
    others.lockOwner = QStringLiteral("Bob Bay");
    others.open = false;
    values = CaseRowValues::of(others, *state);
    EXPECT_FALSE(values.own);
    EXPECT_EQ(values.ownerTooltip, QString()); // Bob is not among the known users yet
    EXPECT_EQ(values.lockTooltip, QStringLiteral("Bob Bay"));
    EXPECT_EQ(values.statusIcon, char32_t(0xF49E));
    QVUser oldBob = m_bob;
    oldBob.lastName = QStringLiteral("Before");
    // Two known records share the id bob, and the expected tooltip carries the name of the second
    // one.
    state->knownUsers = {oldBob, m_bob};
    values = CaseRowValues::of(others, *state);
    EXPECT_EQ(values.ownerTooltip,
              translate(QStringLiteral("owner")) + QStringLiteral(": Bob Bay"));
}

TEST_F(CaseListTest, TheBadgeCountsUnreadVersionsAndTheTrayFollows)
{
    putCase(QStringLiteral("c1"), QStringLiteral("Two unread"), {u"bob"_s, u"ann"_s}, 1);
    putCase(QStringLiteral("c2"), QStringLiteral("One unread"), {u"bob"_s, u"ann"_s}, 2);
    putCase(QStringLiteral("c3"), QStringLiteral("All read"), {u"bob"_s, u"ann"_s}, 3);
    putVersionUser(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("v1"), u"ann"_s,
                   false);
    putVersionUser(QStringLiteral("r2"), QStringLiteral("c1"), QStringLiteral("v2"), u"ann"_s,
                   false);
    putVersionUser(QStringLiteral("r3"), QStringLiteral("c2"), QStringLiteral("v3"), u"ann"_s,
                   false);
    putVersionUser(QStringLiteral("r4"), QStringLiteral("c3"), QStringLiteral("v4"), u"ann"_s,
                   true);
    open(m_ann);

    // c1 has two unread version records and c2 has one, so the count is 3; c3's only record is
    // read.
    ASSERT_TRUE(spinUntil([&] { return m_state->unreadCount == 3; }));
    // Its size matches the number of unread records, 3, not the two unread cases.
    EXPECT_EQ(m_state->unreadCaseIds.size(), 3);
    // With unread records present, the first icon the tray is asked for is the teal one.
    EXPECT_EQ(m_tray.icons.value(0), QStringLiteral("assets/images/tealTray.ico"));
    QStringList bold;
    for (const QVCase &c : m_model->cases()) {
        if (CaseRowValues::of(c, *m_state).unread)
            bold.append(c.caseId);
    }
    // Rows follow updated order, c2 (2 minutes) before c1 (1 minute), and only those with unread
    // records are bold.
    EXPECT_EQ(bold, QStringList({u"c2"_s, u"c1"_s}));
}

TEST_F(CaseListTest, TheInboxShowsUnreadCasesAndTurnsItselfOff)
{
    putCase(QStringLiteral("c1"), QStringLiteral("Unread"), {u"bob"_s, u"ann"_s}, 1);
    putCase(QStringLiteral("c2"), QStringLiteral("Read"), {u"bob"_s, u"ann"_s}, 2);
    putVersionUser(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("v1"), u"ann"_s,
                   false);
    open(m_ann);
    ASSERT_TRUE(spinUntil([&] { return m_state->unreadCount == 1; }));

    // Turning the inbox filter on needs a frame and a new list before only c1 is shown.
    m_state->setState([&] { m_state->filter.unreadOnly = true; });
    await(m_state->nextFrame());
    waitForList();
    expectShown({u"c1"_s});

    // Marking r1 read leaves nothing unread. The next rebuild switches the filter off by itself,
    // both cases show again, and the tray turns grey once the count reaches 0.
    putVersionUser(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("v1"), u"ann"_s,
                   true);
    rebuild();
    EXPECT_FALSE(m_state->filter.unreadOnly);
    expectShown({u"c2"_s, u"c1"_s});
    ASSERT_TRUE(spinUntil([&] { return m_state->unreadCount == 0; }));
    EXPECT_EQ(m_tray.icons.last(), QStringLiteral("assets/images/greyTray.ico"));
}

TEST_F(CaseListTest, TheSignInEndsAtTheFirstRebuildAfterTwentyFourHours)
{
    putCase(QStringLiteral("c1"), QStringLiteral("Case"), {u"ann"_s});
    open(m_ann);
    // Now is exactly loginTime plus the session lifetime, which still counts as inside the
    // session.
    setNow(m_state->loginTime.addMicroseconds(WorkScreenState::sessionLifetimeMicros));
    rebuild();
    EXPECT_TRUE(m_host->navigation.isEmpty()); // exactly 24 hours is still inside

    // One minute past the limit, the next rebuild sends the host to the login screen and marks the
    // sign-in as ending.
    setNow(now().addMicroseconds(60'000'000));
    rebuild();
    spinUntil([&] { return !m_host->navigation.isEmpty(); });
    EXPECT_EQ(m_host->navigation, QStringList{u"login"_s});
    EXPECT_TRUE(m_state->signInEnding());
}

TEST_F(CaseListTest, TapAndRightClickSelectTheRow)
{
    putCase(QStringLiteral("c1"), QStringLiteral("First"), {u"ann"_s}, 2);
    putCase(QStringLiteral("c2"), QStringLiteral("Second"), {u"ann"_s}, 1);
    open(m_ann);
    // A version is selected and versionUsers is filled first, to show what each gesture clears.
    m_state->selection.selectVersion(3, QStringLiteral("v9"));
    m_state->versionUsers = {QVVersionUser{}};

    const quint64 rebuilds = m_state->rebuildCount();
    // press, the right-click path, selects row 1 and resets the version to "-1". It keeps
    // versionUsers and schedules no frame.
    m_model->press(1);
    EXPECT_EQ(m_state->selection.selectedCaseIndex, 1);
    EXPECT_EQ(m_state->selection.selectedCaseId, QStringLiteral("c2"));
    EXPECT_EQ(m_state->selection.selectedVersionId, QStringLiteral("-1"));
    EXPECT_EQ(m_state->currentCase.caseId, QStringLiteral("c2"));
    EXPECT_EQ(m_state->versionUsers.size(), 1); // kept by a right-click
    EXPECT_FALSE(m_state->framePending());

    // tap also selects, but it clears versionUsers and leads to exactly one more rebuild.
    m_model->tap(0);
    EXPECT_EQ(m_state->selection.selectedCaseId, QStringLiteral("c1"));
    EXPECT_TRUE(m_state->versionUsers.isEmpty());
    await(m_state->nextFrame());
    EXPECT_EQ(m_state->rebuildCount(), rebuilds + 1);
}

TEST_F(CaseListTest, EachMenuItemHasItsEnabledRule)
{
    auto state = makeState(QStringLiteral("ann"));
    state->userRecord = m_ann;
    // Every case must list the same ten entries in this order, with empty strings as separators;
    // only which ones are enabled changes.
    const QStringList order{u"newReply"_s, QString(),     u"unlock"_s, u"rename"_s, QString(),
                            u"export"_s,   u"transfer"_s, QString(),   u"status"_s, u"delete"_s};
    // Each row gives ownership, lock, open state and payment status, together with the entries
    // expected to be enabled.
    struct Case
    {
        const char *name;
        bool own;
        bool locked;
        bool open;
        int paymentStatus;
        QStringList enabled;
    } cases[] = {
        {"own, open, free",
         true,
         false,
         true,
         0,
         {u"newReply"_s, u"rename"_s, u"export"_s, u"transfer"_s, u"status"_s, u"delete"_s}},
        {"own, locked",
         true,
         true,
         true,
         0,
         {u"unlock"_s, u"rename"_s, u"export"_s, u"transfer"_s, u"status"_s, u"delete"_s}},
        {"own, archived", true, false, false, 0, {u"export"_s, u"status"_s, u"delete"_s}},
        {"own, payment problem",
         true,
         false,
         true,
         1,
         {u"rename"_s, u"export"_s, u"transfer"_s, u"status"_s, u"delete"_s}},
        {"participant", false, false, true, 0, {u"newReply"_s, u"export"_s}},
        {"participant, locked", false, true, true, 0, {u"export"_s}},
        {"participant, archived", false, false, false, 0, {u"export"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVCase qvCase;
        // With ann first in the participants she is the owner; with ann second she is only a
        // participant.
        qvCase.participants =
            c.own ? QStringList{u"ann"_s, u"bob"_s} : QStringList{u"bob"_s, u"ann"_s};
        qvCase.locked = c.locked;
        qvCase.open = c.open;
        // A payment status of 1 turns off newReply for an owner's open case and leaves the other
        // owner entries on.
        state->userRecord.paymentStatus = c.paymentStatus;
        const QList<CaseMenuItem> items = CaseMenu::items(qvCase, *state);
        QStringList values;
        QStringList enabled;
        for (const CaseMenuItem &item : items) {
            values.append(item.value);
            if (item.enabled)
                enabled.append(item.value);
        }
        EXPECT_EQ(values, order);
        EXPECT_EQ(enabled, c.enabled);
        // The status entry's label follows the open flag: archive for open cases, reopenCase for
        // closed ones.
        EXPECT_EQ(CaseMenu::find(items, QStringLiteral("status")).label,
                  translate(c.open ? QStringLiteral("archive") : QStringLiteral("reopenCase")));
    }
}

TEST_F(CaseListTest, TransferEndsInOneOfThreeWays)
{
    const QVCase qvCase = putCase(QStringLiteral("c1"), QStringLiteral("Case"), {u"ann"_s});
    open(m_ann);
    const auto transfer = [&](const QString &typed) {
        // Each run clears the recorded dialogs, then scripts yes for the confirmation and the
        // given text for the address input.
        m_dialogs->clear();
        m_dialogs->answerConfirmation(true);
        m_dialogs->answerInput(typed);
        await(CaseActions::run(m_state.get(), QStringLiteral("transfer"), qvCase));
        settle();
    };

    // An unknown address ends in a failure info dialog, and the participants stay unchanged.
    transfer(QStringLiteral("nobody@example.test"));
    spinUntil([&] { return m_dialogs->calls().size() == 3; });
    ASSERT_EQ(m_dialogs->kinds(), QList<Kind>({Kind::Confirmation, Kind::Input, Kind::Info}));
    EXPECT_EQ(m_dialogs->calls().at(1).title, translate(QStringLiteral("transferOwnership")));
    EXPECT_EQ(m_dialogs->calls().at(1).label, translate(QStringLiteral("enterNewOwner")));
    EXPECT_EQ(m_dialogs->calls().at(2).text, translate(QStringLiteral("userDoesNotExist")));
    EXPECT_EQ(m_dialogs->calls().at(2).icon, DialogIcon::failure());
    EXPECT_EQ(storedCase("c1").participants, QStringList{u"ann"_s});

    // The address is trimmed and compared without regard to case. Ann's own address ends silently
    // with nothing changed.
    transfer(QStringLiteral("  ANN@example.test "));
    EXPECT_EQ(m_dialogs->kinds(), QList<Kind>({Kind::Confirmation, Kind::Input}));
    EXPECT_EQ(storedCase("c1").participants, QStringList{u"ann"_s});

    // Bob's address, in mixed case with a leading space, makes bob the first participant while ann
    // stays in the list.
    transfer(QStringLiteral(" Bob@Example.test"));
    EXPECT_EQ(m_dialogs->kinds(), QList<Kind>({Kind::Confirmation, Kind::Input}));
    spinUntil([&] { return storedCase("c1").participants.value(0) == QStringLiteral("bob"); });
    EXPECT_EQ(storedCase("c1").participants.value(0), QStringLiteral("bob"));
    EXPECT_TRUE(storedCase("c1").participants.contains(QStringLiteral("ann")));

    // Anything but yes ends it before the address is asked for.
    m_dialogs->clear();
    m_dialogs->answerConfirmation(false);
    // The case is read again from the store because the transfer above changed its participants.
    await(CaseActions::run(m_state.get(), QStringLiteral("transfer"), storedCase("c1")));
    EXPECT_EQ(m_dialogs->kinds(), QList<Kind>{Kind::Confirmation});
}

TEST_F(CaseListTest, TheOtherCaseActions)
{
    QVCase qvCase = putCase(QStringLiteral("c1"), QStringLiteral("Case"), {u"ann"_s});
    open(m_ann);
    m_state->selection.selectCase(0, QStringLiteral("c1"));

    // The rename keeps the typed text exactly, surrounding spaces included, and the input starts
    // from the current name.
    m_dialogs->answerInput(QStringLiteral(" Renamed "));
    await(CaseActions::run(m_state.get(), QStringLiteral("rename"), qvCase));
    ASSERT_TRUE(spinUntil([&] { return storedCase("c1").name == QStringLiteral(" Renamed "); }));
    EXPECT_EQ(m_dialogs->calls().back().initialText, QStringLiteral("Case"));

    // newReply locks the case under the signed-in user's full name.
    await(CaseActions::run(m_state.get(), QStringLiteral("newReply"), storedCase("c1")));
    EXPECT_TRUE(storedCase("c1").locked);
    EXPECT_EQ(storedCase("c1").lockOwner, QStringLiteral("Ann Arm"));
    m_dialogs->clear();
    // A copy under an id with no stored case gets the caseLocked info dialog instead of a lock.
    QVCase gone = storedCase("c1");
    gone.caseId = QStringLiteral("gone");
    await(CaseActions::run(m_state.get(), QStringLiteral("newReply"), gone));
    spinUntil([&] { return !m_dialogs->calls().isEmpty(); });
    settle();
    ASSERT_EQ(m_dialogs->kinds(), QList<Kind>{Kind::Info});
    EXPECT_EQ(m_dialogs->calls().at(0).text, translate(QStringLiteral("caseLocked")));

    m_dialogs->answerConfirmation(true);
    // unlock asks for confirmation first, and yes clears the lock.
    await(CaseActions::run(m_state.get(), QStringLiteral("unlock"), storedCase("c1")));
    ASSERT_TRUE(spinUntil([&] { return !storedCase("c1").locked; }));

    // export asks the host for the summary screen, recorded as summary:caseId:userId:appDirectory.
    await(CaseActions::run(m_state.get(), QStringLiteral("export"), storedCase("c1")));
    EXPECT_EQ(m_host->navigation.value(0),
              QStringLiteral("summary:c1:ann:") + m_state->appDirectory);

    // status on an open case archives it and drops the selection, after which the archived case
    // leaves the list.
    await(CaseActions::run(m_state.get(), QStringLiteral("status"), storedCase("c1")));
    EXPECT_FALSE(m_state->selection.hasCase());
    ASSERT_TRUE(spinUntil([&] { return !storedCase("c1").open; }));
    ASSERT_TRUE(spinUntil([&] { return m_model->cases().isEmpty(); })); // archived now

    m_state->selection.selectCase(0, QStringLiteral("c1"));
    // delete keeps the selection when the confirmation is declined. When it is accepted, the
    // selection is cleared and cases/c1 is removed.
    m_dialogs->answerConfirmation(false);
    await(CaseActions::run(m_state.get(), QStringLiteral("delete"), storedCase("c1")));
    EXPECT_TRUE(m_state->selection.hasCase());
    m_dialogs->answerConfirmation(true);
    await(CaseActions::run(m_state.get(), QStringLiteral("delete"), storedCase("c1")));
    EXPECT_FALSE(m_state->selection.hasCase());
    ASSERT_TRUE(spinUntil([&] { return !stored(QStringLiteral("cases/c1")).has_value(); }));
}

TEST_F(CaseListTest, SearchResultsActOnTheCasesAsStoredNow)
{
    const QVCase found =
        putCase(QStringLiteral("c1"), QStringLiteral("Case"), {u"ann"_s, u"bob"_s});
    open(m_ann);
    // The search results hold c1 as it was found, with only two participants.
    m_state->searchResults = {found};
    // Sent to Cyd since the search found it.
    putCase(QStringLiteral("c1"), QStringLiteral("Case"), {u"ann"_s, u"bob"_s, u"cyd"_s}, 5,
            [](QVCase &c) { c.lastVersion = QStringLiteral("v1"); });
    // After the rebuild, the row must carry the stored lastVersion rather than the copy held in
    // searchResults.
    rebuild();
    ASSERT_EQ(shownIds(), QStringList{u"c1"_s});
    EXPECT_EQ(m_model->cases().at(0).lastVersion, QStringLiteral("v1"));

    m_dialogs->answerInput(QStringLiteral("Renamed"));
    await(CaseActions::run(m_state.get(), QStringLiteral("rename"), m_model->cases().at(0)));
    ASSERT_TRUE(spinUntil([&] { return storedCase("c1").name == QStringLiteral("Renamed"); }));
    // cyd must survive the rename, which shows the update starts from the stored case and not from
    // the stale search copy.
    EXPECT_EQ(storedCase("c1").participants, (QStringList{u"ann"_s, u"bob"_s, u"cyd"_s}));
}

TEST_F(CaseListTest, ADisabledItemDoesNothing)
{
    const QVCase qvCase =
        putCase(QStringLiteral("c1"), QStringLiteral("Bob's"), {u"bob"_s, u"ann"_s});
    open(m_ann);
    // Ann is not the owner, so delete is disabled: choosing it opens no dialog and the case stays
    // stored.
    m_model->choose(QStringLiteral("delete"), qvCase);
    settle();
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("cases/c1")).has_value());
}

} // namespace
