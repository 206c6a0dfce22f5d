/*
 * Drives the whole application with key presses only: signing in, creating a case, selecting rows
 * in the panes and opening row menus. It checks where the focus goes after each step. KeyboardTest
 * shows content in a 1152×648 window that becomes active. It sends each key to the active popup if
 * there is one, or else to the focused widget, then settles for 30 ms. MouseWatch counts pointer
 * events across the whole application, and each test ends by expecting none. The menu checks
 * compare the labels of the open QMenu with the labels the pane model gives for the same row,
 * leaving out separators and dividers.
 */
#include "workspace_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <accounts/loginscreen.h>
#include <client/auth/auth.h>
#include <dialogs/dialogsession.h>
#include <samplerecords.h>
#include <shell/localisationscope.h>
#include <shell/myapp.h>
#include <tuple>
#include <widgets/formtextfield.h>
#include <widgets/stacknavigator.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/caselist/casepane.h>
#include <workspace/panes/documentpane.h>
#include <workspace/panes/documentpanemodel.h>
#include <workspace/panes/panerowwidget.h>
#include <workspace/panes/paneview.h>
#include <workspace/panes/recipientpane.h>
#include <workspace/panes/recipientpanemodel.h>
#include <workspace/panes/versionpane.h>
#include <workspace/panes/versionpanemodel.h>
#include <workspace/workscreen.h>
#include <workspace/workspaceheader.h>

namespace {

using namespace Qt::Literals::StringLiterals;

/// Counts the pointer's presses and releases anywhere in the application.
class MouseWatch : public QObject
{
public:
    // The filter is installed on the application object, so it sees events for every widget; the
    // destructor removes it again.
    MouseWatch() { qApp->installEventFilter(this); }
    ~MouseWatch() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Releases and double clicks are counted too, so a single click adds two; the tests
            // only check for zero.
            ++presses;
            break;
        default:
            break;
        }
        // Returning false lets every event carry on to its target.
        return false;
    }
};

/// The whole application in a window, driven from the keyboard alone: every key goes to the
/// widget that has the focus, as a person's would.
class KeyboardTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The size of the window the keyboard tests run in.
        m_window->resize(1152, 648);
    }

    /// Shows content as the whole window, which takes the keyboard.
    void showInWindow(QWidget *content)
    {
        m_window->layout()->addWidget(content);
        m_window->show();
        m_window->activateWindow();
        // The window must be active before the keys are sent, or the key clicks would reach no
        // focused widget; the wait fails the test if it never becomes active.
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void TearDown() override
    {
        // The window is destroyed first, and the pause lets deferred deletions run before the base
        // fixture tears down.
        m_window.reset();
        settle(50);
        WorkspaceTest::TearDown();
    }

    QWidget *focused() const { return QApplication::focusWidget(); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // An open menu takes the keys while the focus widget stays in the pane, so the popup is
        // tried first.
        QWidget *target = QApplication::activePopupWidget();
        if (!target)
            target = focused();
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // The pause lets focus changes and queued slots run before the next key or check.
        settle(30);
    }

    void type(const QString &text)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClicks(focused(), text);
    }

    /// Presses Tab until target has the focus, at most 40 times.
    bool tabTo(const QWidget *target)
    {
        // The limit of 40 makes a missing or unfocusable target fail the test instead of looping
        // forever.
        for (int step = 0; step < 40 && focused() != target; ++step)
            press(Qt::Key_Tab);
        return focused() == target;
    }

    /// The labels of the menu open now, or of menu items.
    static QStringList openMenuLabels()
    {
        QStringList labels;
        // Returns an empty list if no popup is open or if the popup is not a QMenu.
        if (const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            for (const QAction *action : menu->actions())
                if (!action->isSeparator())
                    labels.append(action->text());
        return labels;
    }
    static QStringList labelsOf(const PaneMenu &items)
    {
        QStringList labels;
        for (const PaneMenuItem &item : items)
            if (!item.isDivider())
                labels.append(item.label);
        return labels;
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(KeyboardTest, SignsInCreatesACaseSelectsItsVersionAndOpensTheRowMenuWithoutTheMouse)
{
    const QString email = u"kay@example.test"_s;
    // Creates an account without signing in and marks its email as verified, so the login screen
    // can accept it.
    const auto account =
        await(qv::client::Auth::instance().createUserWithoutSignIn(email, u"secret1"_s));
    ASSERT_TRUE(m_env->markEmailVerified(email));
    // The user record is stored under the account's uid and carries the same email.
    putUser(account.uid, u"Kay"_s, u"Board"_s, [&](QVUser &user) { user.email = email; });
    putRaw(u"freeusers/f"_s, {{u"email"_s, email}});
    MouseWatch mouse;
    m_dialogs.reset(); // the real dialogs
    WorkScreen::install();
    showInWindow(new LocalisationScope(m_window.get()));

    auto *login = m_window->findChild<LoginScreen *>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(tabTo(login->emailField()->edit()));
    type(email);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), login->passwordField()->edit());
    type(u"secret1"_s);
    press(Qt::Key_Return);

    WorkScreen *work = nullptr;
    // The assignment inside the condition keeps the screen pointer once it appears.
    ASSERT_TRUE(spinUntil([&] { return (work = m_window->findChild<WorkScreen *>()); }));
    QToolButton *newCase = work->header()->newCaseButton();
    ASSERT_TRUE(spinUntil([&] { return newCase->isVisible(); }));
    // The focus is on the workspace, not left behind on the sign-in screen that went away.
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(work->isAncestorOf(focused()));

    ASSERT_TRUE(tabTo(newCase));
    // Space triggers the focused tool button; the wait then checks that the focus is inside the
    // first open dialog.
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] {
        return !DialogSession::openDialogs().isEmpty() &&
               DialogSession::openDialogs().constFirst()->isAncestorOf(focused());
    }));
    type(u"Keyboard case"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return DialogSession::openDialogs().isEmpty(); }));
    // The focus goes back to the control that opened the dialog.
    EXPECT_EQ(focused(), newCase);

    CasePane *cases = work->casePane();
    ASSERT_TRUE(spinUntil([&] { return cases->model().cases().size() == 1; }));
    ASSERT_TRUE(tabTo(cases));
    // Down makes the first case current and Return selects it, which sets the selected case index
    // to 0.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return work->state().selection.selectedCaseIndex == 0; }));

    auto *versions = work->findChild<VersionPane *>();
    ASSERT_NE(versions, nullptr);
    ASSERT_TRUE(spinUntil([&] { return versions->view()->rowCount() == 1; }));
    ASSERT_TRUE(tabTo(versions->view()));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return work->state().selection.selectedVersionIndex == 0; }));

    // Shift+F10 opens the row menu; its labels must match the version model's menu for the current
    // case and the row's version.
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(spinUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    EXPECT_EQ(openMenuLabels(),
              labelsOf(VersionPaneModel::menuFor(work->state().currentCase,
                                                 versions->model().rows().at(0).version)));
    press(Qt::Key_Escape);
    // The result is not checked here; the expectation after it reports a popup that is still open.
    spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(focused(), versions->view());
    // Zero pointer events shows the whole flow ran from the keyboard.
    EXPECT_EQ(mouse.presses, 0);
}

TEST_F(KeyboardTest, DocumentAndRecipientRowsAreWalkedTappedAndOpenedFromTheKeyboard)
{
    putUser(u"ann"_s, u"Ann"_s, u"Arm"_s);
    putUser(u"bob"_s, u"Bob"_s, u"Bay"_s);
    putUser(u"cyd"_s, u"Cyd"_s, u"Cole"_s);
    // Three participants, one version written by Bob, and three recipient records with Bob as the
    // sender; the test expects two recipient rows.
    putCase(u"c1"_s, u"Supply contract"_s, {u"bob"_s, u"ann"_s, u"cyd"_s}, 30);
    qv::test::SampleRecords::write(*m_store, qv::test::SampleRecords::authoredVersion(
                                                 u"v1"_s, u"c1"_s, at(0), false,
                                                 {u"bob"_s, u"ann"_s, u"cyd"_s}, u"Bob Bay"_s));
    for (const auto &[id, user, sender] :
         {std::tuple{u"r1"_s, u"bob"_s, true}, std::tuple{u"r2"_s, u"ann"_s, false},
          std::tuple{u"r3"_s, u"cyd"_s, false}})
        qv::test::SampleRecords::write(
            *m_store, qv::test::SampleRecords::versionUser(id, u"c1"_s, u"v1"_s, user, 1, at(-2),
                                                           true, sender));
    // Three documents, each named after its id.
    for (const char *id : {"d1", "d2", "d3"})
        qv::test::SampleRecords::write(
            *m_store,
            qv::test::SampleRecords::document(QLatin1String(id), u"c1"_s, u"v1"_s, 1,
                                              QLatin1String(id), u"pdf"_s, 100, at(-5), at(-1)));
    auto *stack = new QStackedWidget;
    auto *navigator = new StackNavigator(stack, stack);
    auto screen = std::make_unique<WorkScreen>(
        *navigator, qv::client::AuthUser{u"ann"_s, u"ann@example.test"_s, true});
    WorkScreen *work = screen.get();
    navigator->push(std::move(screen));
    showInWindow(stack);
    // The watch starts after the window is shown; the taps below call the models and rows
    // directly, not the mouse.
    MouseWatch mouse;

    ASSERT_TRUE(spinUntil([&] { return work->casePane()->rows().size() == 1; }));
    // The case and version are selected through the model and row calls, so only the document and
    // recipient panes are driven by keys.
    work->casePane()->model().tap(0);
    auto *versions = work->findChild<VersionPane *>();
    ASSERT_TRUE(spinUntil([&] { return versions->view()->rowCount() == 1; }));
    versions->view()->row(0)->tap();
    auto *documents = work->findChild<DocumentPane *>();
    auto *recipients = work->findChild<RecipientPane *>();
    ASSERT_TRUE(spinUntil(
        [&] { return documents->view()->rowCount() == 3 && recipients->view()->rowCount() == 2; }));

    // Each pane is given its own menu and tap keys, so the Menu key, Shift+F10, Return and Space
    // are all exercised.
    struct Pane
    {
        const char *name;
        PaneView *view;
        std::function<PaneMenu(int)> menu;
        int menuKey;
        Qt::KeyboardModifiers menuModifiers;
        int tapKey;
    };
    const Pane panes[] = {
        {"documents", documents->view(), [&](int row) { return documents->model().menu(row); },
         Qt::Key_Menu, Qt::NoModifier, Qt::Key_Return},
        {"recipients", recipients->view(), [&](int row) { return recipients->model().menu(row); },
         Qt::Key_F10, Qt::ShiftModifier, Qt::Key_Space},
    };
    for (const Pane &pane : panes) {
        SCOPED_TRACE(pane.name);
        ASSERT_TRUE(tabTo(pane.view));
        // The first row is current when the pane gets the focus.
        EXPECT_EQ(pane.view->currentRow(), 0);
        press(Qt::Key_Down);
        EXPECT_EQ(pane.view->currentRow(), 1);
        press(Qt::Key_Up);
        press(Qt::Key_Up); // the first row stays current
        EXPECT_EQ(pane.view->currentRow(), 0);
        press(Qt::Key_End);
        EXPECT_EQ(pane.view->currentRow(), pane.view->rowCount() - 1);
        press(Qt::Key_Home);
        // Home followed by Down leaves row 1 current; the menu and tap checks below use that row.
        press(Qt::Key_Down);
        ASSERT_EQ(pane.view->currentRow(), 1);

        press(pane.menuKey, pane.menuModifiers);
        ASSERT_TRUE(
            spinUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
        EXPECT_EQ(openMenuLabels(), labelsOf(pane.menu(1)));
        press(Qt::Key_Escape);
        spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(focused(), pane.view);

        QList<int> taps;
        // Each row's tapped signal records its index, so the check shows that only the current row
        // was tapped.
        for (int row = 0; row < pane.view->rowCount(); ++row)
            QObject::connect(pane.view->row(row), &PaneRowWidget::tapped, pane.view,
                             [&taps, row] { taps.append(row); });
        press(pane.tapKey);
        EXPECT_EQ(taps, QList<int>{1});
    }
    EXPECT_EQ(mouse.presses, 0);
}

} // namespace
