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
#include <shell/localisationscope.h>
#include <shell/myapp.h>
#include <widgets/formtextfield.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/caselist/casepane.h>
#include <workspace/panes/paneview.h>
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
            ++presses;
            break;
        default:
            break;
        }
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
        m_dialogs.reset(); // the real dialogs
        WorkScreen::install();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new LocalisationScope(m_window.get()));
        m_window->resize(1152, 648);
        m_window->show();
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void TearDown() override
    {
        m_window.reset();
        settle(50);
        WorkspaceTest::TearDown();
    }

    QWidget *focused() const { return QApplication::focusWidget(); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::activePopupWidget();
        if (!target)
            target = focused();
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        QTest::keyClick(target, Qt::Key(key), modifiers);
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
        for (int step = 0; step < 40 && focused() != target; ++step)
            press(Qt::Key_Tab);
        return focused() == target;
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(KeyboardTest, SignsInCreatesACaseSelectsItsVersionAndOpensTheRowMenuWithoutTheMouse)
{
    const QString email = u"kay@example.test"_s;
    const auto account =
        await(qv::client::Auth::instance().createUserWithoutSignIn(email, u"secret1"_s));
    ASSERT_TRUE(m_env->markEmailVerified(email));
    putUser(account.uid, u"Kay"_s, u"Board"_s, [&](QVUser &user) { user.email = email; });
    putRaw(u"freeusers/f"_s, {{u"email"_s, email}});
    MouseWatch mouse;

    auto *login = m_window->findChild<LoginScreen *>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(tabTo(login->emailField()->edit()));
    type(email);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), login->passwordField()->edit());
    type(u"secret1"_s);
    press(Qt::Key_Return);

    WorkScreen *work = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (work = m_window->findChild<WorkScreen *>()); }));
    QToolButton *newCase = work->header()->newCaseButton();
    ASSERT_TRUE(spinUntil([&] { return newCase->isVisible(); }));
    // The focus is on the workspace, not left behind on the sign-in screen that went away.
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(work->isAncestorOf(focused()));

    ASSERT_TRUE(tabTo(newCase));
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
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return work->state().selection.selectedCaseIndex == 0; }));

    auto *versions = work->findChild<VersionPane *>();
    ASSERT_NE(versions, nullptr);
    ASSERT_TRUE(spinUntil([&] { return versions->view()->rowCount() == 1; }));
    ASSERT_TRUE(tabTo(versions->view()));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return work->state().selection.selectedVersionIndex == 0; }));

    press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
    QStringList labels;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            labels.append(action->text());
    QStringList expected;
    for (const auto &item : VersionPaneModel::menuFor(work->state().currentCase,
                                                      versions->model().rows().at(0).version))
        if (!item.isDivider())
            expected.append(item.label);
    EXPECT_EQ(labels, expected);
    press(Qt::Key_Escape);
    spinUntil([] { return QApplication::activePopupWidget() == nullptr; });
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(focused(), versions->view());
    EXPECT_EQ(mouse.presses, 0);
}

} // namespace
