#include "workspace_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <dialogs/shortmessage.h>
#include <samplerecords.h>
#include <widgets/stacknavigator.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/caselist/casepane.h>
#include <workspace/caselist/caserowwidget.h>
#include <workspace/panes/panerowwidget.h>
#include <workspace/panes/paneview.h>
#include <workspace/panes/versionpane.h>
#include <workspace/toggleswitch.h>
#include <workspace/workscreen.h>
#include <workspace/workspaceappbar.h>
#include <workspace/workspaceheader.h>
#include <workspace/workspacenavigationbar.h>

namespace {

using namespace Qt::Literals::StringLiterals;

class WorkScreenTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        m_stack = std::make_unique<QStackedWidget>();
        m_stack->resize(1400, 1000);
        // The navigator is parented to the stack, so it is deleted together with it.
        m_navigator = new StackNavigator(m_stack.get(), m_stack.get());
    }

    void TearDown() override
    {
        // The widgets go before the base fixture tears down the store they use.
        m_stack.reset();
        WorkspaceTest::TearDown();
    }

    WorkScreen *show(const QString &uid)
    {
        auto screen = std::make_unique<WorkScreen>(
            *m_navigator, qv::client::AuthUser{uid, uid + u"@example.test"_s, true});
        WorkScreen *shown = screen.get();
        // Exit codes are collected here; the first test expects none.
        shown->setExitFunction([this](int code) { m_exits.append(code); });
        m_navigator->push(std::move(screen));
        m_stack->show();
        return shown;
    }

    std::unique_ptr<QStackedWidget> m_stack;
    StackNavigator *m_navigator = nullptr;
    QList<int> m_exits;
};

TEST_F(WorkScreenTest, TheWorkspaceShowsTheUsersCasesWithBadgeAndBoxes)
{
    // Ann's stored payment status is 1, but a freeusers record carries her email; the test later
    // expects the new-case control to show.
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s, [](QVUser &u) { u.paymentStatus = 1; });
    putRaw(u"freeusers/f"_s, {{u"email"_s, "ann@example.test"}});
    putUser(u"bob"_s, u"Bob"_s, u"Bay"_s);
    putCase(u"c1"_s, u"Supply contract"_s, {u"ann"_s, u"bob"_s}, 30);
    putCase(u"c2"_s, u"Board minutes March"_s, {u"bob"_s, u"ann"_s}, 20, [](QVCase &c) {
        c.locked = true;
        c.lockOwner = u"Bob Bay"_s;
    });
    putCase(u"c3"_s, u"Office lease renewal with a rather long name that gets cut"_s, {u"ann"_s},
            10);
    // Three unread recipient records across c1 and c2 give the badge count of 3.
    putVersionUser(u"r1"_s, u"c2"_s, u"v1"_s, u"ann"_s, false);
    putVersionUser(u"r2"_s, u"c2"_s, u"v2"_s, u"ann"_s, false);
    putVersionUser(u"r3"_s, u"c1"_s, u"v3"_s, u"ann"_s, false);

    WorkScreen *screen = show(u"ann"_s);
    // Before the start-up has read the record, the placeholder hides the new-case control.
    EXPECT_FALSE(screen->header()->newCaseButton()->isVisible());

    ASSERT_TRUE(spinUntil([&] { return screen->casePane()->rows().size() == 3; }));
    ASSERT_TRUE(spinUntil([&] { return screen->navigationBar()->badge()->isVisible(); }));
    // The boxes take their heights once the layout has reached them.
    spinUntil([&] {
        return screen->upperBox()->height() == 480 && screen->lowerBox()->height() == 338 &&
               screen->header()->newCaseButton()->isVisible() &&
               screen->navigationBar()->badge()->text() == u"3"_s;
    });

    EXPECT_EQ(screen->upperBox()->height(), 480);
    EXPECT_EQ(screen->lowerBox()->height(), 338);
    EXPECT_EQ(screen->appBar()->searchBox()->size(), QSize(200, 30));
    EXPECT_TRUE(screen->header()->newCaseButton()->isVisible()); // a free user, status 0
    EXPECT_EQ(screen->navigationBar()->badge()->text(), u"3"_s);
    EXPECT_EQ(screen->navigationBar()->profileLabel()->text(), u"Ann"_s);
    EXPECT_EQ(screen->navigationBar()->inboxLabel()->text(), u"Inbox"_s);
    const QList<CaseRowWidget *> rows = screen->casePane()->rows();
    EXPECT_EQ(rows.at(0)->qvCase().caseId, u"c1"_s);
    // Case order follows the fourth argument, largest first: c1, c2, c3. c1 has unread versions
    // and its name is bold, while c3 has none and is not bold.
    EXPECT_TRUE(rows.at(0)->columns().at(0)->font().bold());
    EXPECT_FALSE(rows.at(2)->columns().at(0)->font().bold());
    // Row 1 is c2, which was stored locked.
    EXPECT_TRUE(rows.at(1)->lock()->isVisible());
    EXPECT_FALSE(rows.at(0)->lock()->isVisible());
    EXPECT_TRUE(m_exits.isEmpty());

    // A tap opens the folder of the row.
    rows.at(1)->tapped(1);
    ASSERT_TRUE(spinUntil([&] {
        const auto now = screen->casePane()->rows();
        return now.size() == 3 && now.at(1)->folder()->text() == AppFonts::glyph(0xF07C);
    }));
    // Lets the screen finish updating before the screenshot is taken.
    settle(300);

    const QString path = screenshotPath(u"workspace_screen.png"_s);
    EXPECT_TRUE(m_stack->grab().save(path));
}

TEST_F(WorkScreenTest, SignOutReturnsToTheSignInScreen)
{
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    WorkScreen *screen = show(u"ann"_s);
    // The guard becomes null once the screen is deleted, which is how the test detects that it has
    // been replaced.
    QPointer<WorkScreen> guarded(screen);
    settle(200);
    screen->appBar()->signOutButton()->click();
    ASSERT_TRUE(spinUntil([&] { return guarded.isNull(); }));
    EXPECT_EQ(m_navigator->current()->objectName(), u"LoginScreen"_s);
}

TEST_F(WorkScreenTest, EndOfTheSessionClearsThePagesAboveTheWorkspace)
{
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    WorkScreen *screen = show(u"ann"_s);
    QPointer<WorkScreen> guarded(screen);
    settle(200);
    auto page = std::make_unique<QWidget>();
    QPointer<QWidget> pushed(page.get());
    // The page sits above the workspace, giving a stack depth of 2.
    screen->pushScreen(std::move(page));
    ASSERT_EQ(m_navigator->depth(), 2);

    // Ending the sign-in removes both the page and the workspace, leaving only the sign-in screen.
    screen->state().endSignIn();
    ASSERT_TRUE(spinUntil([&] { return guarded.isNull() && pushed.isNull(); }));
    EXPECT_EQ(m_navigator->depth(), 1);
    EXPECT_EQ(m_navigator->current()->objectName(), u"LoginScreen"_s);
}

TEST_F(WorkScreenTest, HeaderTitlesStandOverTheirColumnsAtEveryWidth)
{
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    putRaw(u"freeusers/f"_s, {{u"email"_s, "ann@example.test"}});
    putCase(u"c1"_s, u"Supply contract"_s, {u"ann"_s}, 30);
    putVersionUser(u"r1"_s, u"c1"_s, u"v1"_s, u"ann"_s, false);
    qv::test::SampleRecords::write(
        *m_store, qv::test::SampleRecords::authoredVersion(u"v1"_s, u"c1"_s, at(0), false,
                                                           {u"ann"_s}, u"Ann Arm"_s));
    WorkScreen *screen = show(u"ann"_s);
    ASSERT_TRUE(spinUntil([&] { return screen->casePane()->rows().size() == 1; }));
    screen->casePane()->model().tap(0);
    auto *versions = screen->findChild<VersionPane *>();
    ASSERT_TRUE(spinUntil([&] { return versions->view()->rowCount() == 1; }));
    // Gives a widget's left edge in the screen's coordinates, so titles and columns from different
    // parents can be compared.
    const auto left = [screen](const QWidget *widget) {
        return widget->mapTo(screen, QPoint(0, 0)).x();
    };
    // The version row's texts and glyph columns, in order.
    const auto versionColumns = [&] {
        QList<QWidget *> columns;
        for (QWidget *child : versions->view()->row(0)->findChildren<QWidget *>(
                 QString(), Qt::FindDirectChildrenOnly))
            if (child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                columns.append(child);
        std::sort(columns.begin(), columns.end(),
                  [&](QWidget *a, QWidget *b) { return left(a) < left(b); });
        return columns;
    };
    // The rows lay themselves out after the resize reaches them, which on a loaded machine may
    // take longer than any fixed pause; wait for the layout, then report what stands where.
    const auto misplaced = [&] {
        QStringList found;
        const QList<QLabel *> titles = screen->header()->titles();
        const QList<QLabel *> caseColumns = screen->casePane()->rows().at(0)->columns();
        const QList<QWidget *> columns = versionColumns();
        // The header is expected to have seven titles: the first three sit over the case columns
        // and the last four over the version columns.
        if (titles.size() != 7 || columns.size() != 4)
            return QStringList{
                u"%1 titles, %2 version columns"_s.arg(titles.size()).arg(columns.size())};
        for (int column = 0; column < 3; ++column)
            if (left(titles.at(column)) != left(caseColumns.at(column)))
                found << u"case column %1: title at %2, column at %3"_s.arg(column)
                             .arg(left(titles.at(column)))
                             .arg(left(caseColumns.at(column)));
        for (int column = 0; column < 4; ++column)
            if (left(titles.at(3 + column)) != left(columns.at(column)))
                found << u"version column %1: title at %2, column at %3"_s.arg(column)
                             .arg(left(titles.at(3 + column)))
                             .arg(left(columns.at(column)));
        return found;
    };
    // Two window widths, so the alignment is checked at more than one layout.
    for (const int width : {1152, 1600}) {
        m_stack->resize(width, 900);
        spinUntil([&] { return misplaced().isEmpty(); });
        // The width is printed with any failure so the failing layout can be told apart.
        EXPECT_EQ(misplaced(), QStringList()) << width;
    }
}

TEST_F(WorkScreenTest, ShortMessagesStayClearOfTheNavigationBar)
{
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    WorkScreen *screen = show(u"ann"_s);
    // The geometry check below only means something once the screen fills the stack and the bar
    // has a real height.
    ASSERT_TRUE(spinUntil([&] {
        return screen->size() == m_stack->size() && screen->navigationBar()->isVisible() &&
               screen->navigationBar()->height() > 0;
    }));
    screen->showShortMessage(u"The document has been exported."_s);
    ShortMessage *message = ShortMessage::current(m_stack.get());
    ASSERT_NE(message, nullptr);
    // The bar's rectangle is mapped into the stack's coordinates, so it can be compared with the
    // message's geometry.
    const QRect bar(screen->navigationBar()->mapTo(m_stack.get(), QPoint(0, 0)),
                    screen->navigationBar()->size());
    EXPECT_FALSE(message->geometry().intersects(bar));
    // The message must end above the top of the bar, not merely avoid overlapping it.
    EXPECT_LT(message->geometry().bottom(), bar.top());
}

} // namespace
