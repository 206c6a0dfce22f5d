/*
 * Tests WorkspaceStartup and WorkScreenState against the fixture's store, recording dialog
 * presenter, tray and host. startUp creates the state at now(), moves the clock to at(5) and then
 * runs the start-up. Stored times can therefore be told apart: at(0) means the moment the state
 * was made, not the moment of the write. The cases cover placeholder defaults, batched redraws,
 * guest and payment handling, the order of the payment warning and the update offer, unread counts
 * and the language, a missing user record, and a workspace no longer shown.
 */
#include "workspace_fixture.h"

#include <db_schema/nonemarker.h>
#include <db_schema/quorvel.h>
#include <localisation/localisation.h>
#include <workspace/updatecheck.h>
#include <workspace/workspacestartup.h>

namespace {

using namespace Qt::Literals::StringLiterals;

using Kind = RecordingDialogPresenter::Kind;

class WorkspaceStartupTest : public WorkspaceTest
{
protected:
    /// A customer of the payment service with one active subscription and one invoice.
    void putSubscriber(const QString &email, const QString &invoiceStatus)
    {
        // Customer c1 is linked to users through the stripe id "cus_1". Its one active
        // subscription, sub_1, has one invoice whose period ended 14 days before now(), stored as
        // epoch seconds of the local time.
        putRaw(QStringLiteral("customers/c1"),
               {{QStringLiteral("email"), email}, {QStringLiteral("stripeId"), "cus_1"}});
        putRaw(QStringLiteral("customers/c1/subscriptions/sub_1"),
               {{QStringLiteral("status"), QStringLiteral("active")}});
        putRaw(QStringLiteral("customers/c1/subscriptions/sub_1/invoices/i1"),
               {{QStringLiteral("period_end"),
                 now().toLocalDateTime().addDays(-14).toSecsSinceEpoch()},
                {QStringLiteral("status"), invoiceStatus}});
    }

    // Reads the record as written back to the store, as opposed to the copy held in the state.
    QVUser storedUser(const QString &id) const
    {
        return QVUser::fromJson(*stored(QStringLiteral("users/") + id));
    }

    /// Runs the start-up of a new workspace of id created at now(), the clock then moved on.
    std::unique_ptr<WorkScreenState> startUp(const QString &id)
    {
        auto state = makeState(id);
        // Advancing the clock after makeState is what lets tests check that lastLogin is at(0) and
        // not at(5).
        setNow(at(5));
        await(WorkspaceStartup::run(state.get()));
        settle();
        return state;
    }
};

TEST_F(WorkspaceStartupTest, TheStateStartsWithThePlaceholderAndNothingSelected)
{
    const auto state = makeState(QStringLiteral("u1"));
    // Before start-up, the user record holds fixed placeholder values; selectedCaseId "-1" and
    // appDirectory "-" stand for nothing chosen.
    EXPECT_EQ(state->userRecord.userId, QStringLiteral("placeholderID"));
    EXPECT_EQ(state->userRecord.firstName, QStringLiteral("First"));
    EXPECT_EQ(state->userRecord.company, QStringLiteral("Placeholder Company"));
    EXPECT_EQ(state->userRecord.telephone, QStringLiteral("1234567890"));
    EXPECT_EQ(state->userRecord.subscriptionId, QString());
    EXPECT_EQ(state->userRecord.paymentStatus, 1);
    EXPECT_EQ(state->userRecord.lastLogin, now());
    EXPECT_EQ(state->loginTime, now());
    EXPECT_EQ(state->selection, WorkspaceSelection{});
    EXPECT_EQ(state->selection.selectedCaseId, QStringLiteral("-1"));
    EXPECT_EQ(state->filter, CaseListFilter{});
    EXPECT_TRUE(state->filter.showOpenCases);
    EXPECT_EQ(state->appDirectory, QStringLiteral("-"));
    EXPECT_EQ(state->unreadCount, 0);
    EXPECT_FALSE(state->isUpLoading(QStringLiteral("v1")));
    EXPECT_FALSE(state->isDownLoading(QStringLiteral("d1")));
}

TEST_F(WorkspaceStartupTest, BusyMarksAreStoredInARedraw)
{
    auto state = makeState(QStringLiteral("u1"));
    // The count is read first, so the check below measures only the rebuilds caused by the two
    // busy marks.
    const quint64 before = state->rebuildCount();
    state->setDownLoadingState(QStringLiteral("d1"), true);
    state->setUpLoadingState(QStringLiteral("v1"), true);
    // The marks read back at once, before any frame has passed.
    EXPECT_TRUE(state->isDownLoading(QStringLiteral("d1")));
    EXPECT_TRUE(state->isUpLoading(QStringLiteral("v1")));
    await(state->nextFrame());
    EXPECT_EQ(state->rebuildCount(), before + 1); // both requests served by one rebuild
    state->setDownLoadingState(QStringLiteral("d1"), false);
    EXPECT_FALSE(state->isDownLoading(QStringLiteral("d1")));
}

TEST_F(WorkspaceStartupTest, AGuestIsNeverWarnedAndCausesNoPaymentLookup)
{
    // Were the guest's customer looked up, its unpaid invoice would give a warning.
    putSubscriber(QStringLiteral("g1@example.test"), QStringLiteral("open"));
    putUser(QStringLiteral("g1"), QStringLiteral("Gina"), QStringLiteral("Guest"), [](QVUser &u) {
        u.guest = true;
        // The guest starts with paymentStatus 1 and a stripe id, so a warning or subscription
        // would appear if guests were checked. The expectations show start-up resets the status to
        // 0 and stores noneMarker as the subscription.
        u.paymentStatus = 1;
        u.stripeId = QStringLiteral("cus_1");
    });

    const auto state = startUp(QStringLiteral("g1"));

    EXPECT_EQ(state->userRecord.userId, QStringLiteral("g1"));
    EXPECT_EQ(state->userRecord.paymentStatus, 0);
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    const QVUser saved = storedUser(QStringLiteral("g1"));
    EXPECT_EQ(saved.paymentStatus, 0);
    EXPECT_EQ(saved.subscriptionId, noneMarker);
    // The moment the workspace was made, not the moment of the write.
    EXPECT_EQ(saved.lastLogin, at(0));
    // Start-up replaces the "-" placeholder with a real application directory.
    EXPECT_NE(state->appDirectory, QStringLiteral("-"));
}

TEST_F(WorkspaceStartupTest, AMemberWithANewSubscriptionGetsItStoredWithItsStatus)
{
    putSubscriber(QStringLiteral("m1@example.test"), QStringLiteral("paid"));
    putUser(QStringLiteral("m1"), QStringLiteral("Max"), QStringLiteral("Member"), [](QVUser &u) {
        u.stripeId = QStringLiteral("cus_1");
        u.paymentStatus = 1;
    });

    const auto state = startUp(QStringLiteral("m1"));

    EXPECT_EQ(state->userRecord.subscriptionId, QStringLiteral("sub_1"));
    // A paid invoice on the active subscription gives paymentStatus 0, and the subscription id is
    // saved too.
    EXPECT_EQ(state->userRecord.paymentStatus, 0);
    const QVUser saved = storedUser(QStringLiteral("m1"));
    EXPECT_EQ(saved.subscriptionId, QStringLiteral("sub_1"));
    EXPECT_EQ(saved.paymentStatus, 0);
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
}

TEST_F(WorkspaceStartupTest, MembersWithoutSubscriptionAreFreeOrWarned)
{
    // Only "free" has a free-list entry; "paying" has neither that nor a subscription, and gets
    // the warning.
    putRaw(QStringLiteral("freeusers/f"), {{QStringLiteral("email"), "free@example.test"}});
    putUser(QStringLiteral("free"), QStringLiteral("Fay"), QStringLiteral("Free"),
            [](QVUser &u) { u.paymentStatus = 1; });
    putUser(QStringLiteral("paying"), QStringLiteral("Pat"), QStringLiteral("Payer"));

    const auto freeState = startUp(QStringLiteral("free"));
    EXPECT_EQ(freeState->userRecord.paymentStatus, 0);
    EXPECT_EQ(storedUser(QStringLiteral("free")).paymentStatus, 0);
    EXPECT_TRUE(m_dialogs->calls().isEmpty());

    const auto payingState = startUp(QStringLiteral("paying"));
    EXPECT_EQ(payingState->userRecord.paymentStatus, 1);
    EXPECT_EQ(storedUser(QStringLiteral("paying")).paymentStatus, 1);
    // The warning is a single Info dialog and, as asserted, uses the success icon.
    ASSERT_EQ(m_dialogs->kinds(), QList<Kind>{Kind::Info});
    const auto &warning = m_dialogs->calls().front();
    EXPECT_EQ(warning.title, translate(QStringLiteral("warning")));
    EXPECT_EQ(warning.text, translate(QStringLiteral("paymentWarning")));
    EXPECT_EQ(warning.icon, DialogIcon::success());
}

TEST_F(WorkspaceStartupTest, TheUpdateCheckWaitsUntilThePaymentWarningIsClosed)
{
    putUser(QStringLiteral("paying"), QStringLiteral("Pat"), QStringLiteral("Payer"));
    Quorvel release;
    // A published build one above the running one, so an update is available and gets offered.
    release.version = UpdateCheck::localBuildNumber() + 1;
    release.deadline = at(60 * 24 * 10);
    release.windows = QStringLiteral("http://127.0.0.1:9/quorvelSetup.exe");
    putRaw(QStringLiteral("quorvel/release"), release.toJson());

    auto state = makeState(QStringLiteral("paying"));
    // While holding, the presenter keeps the warning open. schedule starts start-up without
    // awaiting it, so the test can watch what comes while the warning is still open.
    m_dialogs->setHolding(true);
    WorkspaceStartup::schedule(*state);
    ASSERT_TRUE(spinUntil([&] { return !m_dialogs->calls().isEmpty(); }));
    settle(); // time for an update offer that must not come yet
    ASSERT_EQ(m_dialogs->kinds(), QList<Kind>{Kind::Info});
    EXPECT_EQ(m_dialogs->calls().front().text, translate(QStringLiteral("paymentWarning")));

    m_dialogs->setHolding(false);
    // Closing the warning lets the update check go on; its offer is the second call.
    m_dialogs->release();
    ASSERT_TRUE(spinUntil([&] { return m_dialogs->calls().size() == 2; }));
    EXPECT_EQ(m_dialogs->calls().at(1).kind, Kind::Confirmation); // the offer, after the warning
}

TEST_F(WorkspaceStartupTest, UnreadCasesTrayAndLanguageComeLast)
{
    putUser(QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("Arm"),
            [](QVUser &u) { u.language = QStringLiteral("de"); });
    putRaw(QStringLiteral("freeusers/f"), {{QStringLiteral("email"), "u1@example.test"}});
    // Both unread entries are in case c1. The lists keep the duplicate, and the count is 2, one
    // per entry, not per case.
    putVersionUser(QStringLiteral("vu1"), QStringLiteral("c1"), QStringLiteral("v1"),
                   QStringLiteral("u1"), false);
    putVersionUser(QStringLiteral("vu2"), QStringLiteral("c1"), QStringLiteral("v2"),
                   QStringLiteral("u1"), false);

    const auto state = startUp(QStringLiteral("u1"));

    EXPECT_EQ(state->startupUnreadCaseIds, QStringList({u"c1"_s, u"c1"_s}));
    EXPECT_EQ(state->unreadCaseIds, QStringList({u"c1"_s, u"c1"_s}));
    EXPECT_EQ(state->unreadCount, 2);
    EXPECT_EQ(m_tray.icons.value(0), QStringLiteral("assets/images/tealTray.ico"));
    EXPECT_EQ(Localisation::instance().currentLanguage(), QStringLiteral("de"));
    // The language is global, so it is put back before the next test.
    Localisation::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(WorkspaceStartupTest, AMissingUserRecordLeavesThePlaceholder)
{
    const auto state = startUp(QStringLiteral("nobody"));
    EXPECT_EQ(state->userRecord.userId, QStringLiteral("placeholderID"));
    // Nothing is written for the placeholder id either.
    EXPECT_FALSE(stored(QStringLiteral("users/placeholderID")).has_value());
}

TEST_F(WorkspaceStartupTest, AWorkspaceLeftMeanwhileShowsNothing)
{
    putUser(QStringLiteral("paying"), QStringLiteral("Pat"), QStringLiteral("Payer"));
    // The host reports the workspace as no longer shown, so start-up may write records but must
    // not open dialogs or touch the tray.
    m_host->shown = false;
    const auto state = startUp(QStringLiteral("paying"));
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(m_tray.icons.isEmpty());
    // The record is still written: the steps before the dialog need no screen.
    EXPECT_EQ(storedUser(QStringLiteral("paying")).lastLogin, at(0));
}

} // namespace
