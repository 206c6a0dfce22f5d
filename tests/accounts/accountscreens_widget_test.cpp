#include "accounts_testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <accounts/accountscreen.h>
#include <accounts/accountscreenstate.h>
#include <accounts/accountsmodule.h>
#include <accounts/createguestscreen.h>
#include <accounts/licensedialog.h>
#include <accounts/loginscreen.h>
#include <accounts/loginscreenstate.h>
#include <accounts/planselector.h>
#include <accounts/profileformview.h>
#include <accounts/signupscreen.h>
#include <accounts/signupscreenstate.h>
#include <client/auth/auth.h>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <widgets/choicefield.h>
#include <widgets/elidingbutton.h>
#include <widgets/formtextfield.h>
#include <widgets/stacknavigator.h>

using qv::client::Auth;

namespace {

// One window of 1152x648 holds the page stack for every test; the navigator is constructed on that
// window and pushes or pops the pages shown in it.
class AccountScreensTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        m_window = std::make_unique<QStackedWidget>();
        m_window->resize(1152, 648);
        m_navigator = new StackNavigator(m_window.get());
        // The window is shown before any page is pushed, so isVisible checks and keyboard focus
        // behave as on a real screen.
        m_window->show();
        settleEvents();
    }
    void TearDown() override
    {
        // The work-screen factory is set through a static call, so one installed by a test would
        // reach later tests unless it is cleared here.
        AccountsModule::setWorkScreenFactory({});
        // The window and its pages go before the base teardown, and the queued events this causes
        // are settled while the backend they talk to still exists.
        m_window.reset();
        settleEvents();
        AccountsTest::TearDown();
    }

    // Returns the current page cast to Screen, or null when the top page is another type; events
    // are settled first so a page pushed just before is current and laid out.
    template<typename Screen>
    Screen *top()
    {
        settleEvents();
        return qobject_cast<Screen *>(m_window->currentWidget());
    }

    // Polls condition for up to 10 seconds, for results that arrive from the backend
    // asynchronously; the result feeds ASSERT_TRUE, so a condition that never holds stops the
    // test.
    bool spinUntil(const std::function<bool()> &condition)
    {
        return qv::test::BackendTestEnvironment::spinUntil(condition, 10000);
    }

    void screenshot(const QString &name)
    {
        settleEvents();
        const QString path =
            screenshotPath(QStringLiteral("accounts-") + name + QStringLiteral(".png"));
        // A failed save only fails the expectation and reports the path; the test goes on.
        EXPECT_TRUE(m_window->grab().save(path)) << path.toStdString();
    }

    std::unique_ptr<QStackedWidget> m_window;
    StackNavigator *m_navigator = nullptr;
};

} // namespace

TEST_F(AccountScreensTest, SignInScreenShowsTheFormAndItsMessagesOnEnter)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *screen = top<LoginScreen>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->emailField()->label(), QStringLiteral("Email"));
    EXPECT_EQ(screen->passwordField()->label(), QStringLiteral("Password"));
    for (const char *name : {"signInButton", "signUpButton", "forgotPasswordButton"})
        EXPECT_TRUE(screen->findChild<QPushButton *>(QLatin1String(name))->isVisible()) << name;
    EXPECT_EQ(screen->passwordField()->edit()->echoMode(), QLineEdit::Password);

    // The keypad's Enter does nothing; the main Enter key validates.
    QTest::keyClick(screen->emailField()->edit(), Qt::Key_Enter, Qt::KeypadModifier);
    // The keypad Enter is given a turn of the event loop, so an error that it queued would show
    // before the check.
    settleEvents();
    EXPECT_TRUE(screen->emailField()->error().isEmpty());
    // One Return on the email field validates the whole form: the password field, untouched, gets
    // the same error.
    QTest::keyClick(screen->emailField()->edit(), Qt::Key_Return);
    settleEvents();
    EXPECT_EQ(screen->emailField()->error(), QStringLiteral("This field cannot be empty."));
    EXPECT_EQ(screen->passwordField()->error(), QStringLiteral("This field cannot be empty."));
    screenshot(QStringLiteral("login"));
}

TEST_F(AccountScreensTest, PasswordIsClearedOnFocusAndTheEyeShowsIt)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *screen = top<LoginScreen>();
    QLineEdit *password = screen->passwordField()->edit();
    // Typing goes straight into the form model under the key "password".
    QTest::keyClicks(password, QStringLiteral("abc"));
    EXPECT_EQ(screen->state().form().value(QStringLiteral("password")), QStringLiteral("abc"));
    screen->emailField()->edit()->setFocus();
    settleEvents();
    // Focus leaves the password field and comes back; coming back empties both the edit and the
    // model value.
    password->setFocus();
    settleEvents();
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(screen->state().form().value(QStringLiteral("password")).isEmpty());
    // The eye is the field's trailing action; triggering it switches the edit from Password to
    // Normal echo.
    screen->passwordField()->trailingAction()->trigger();
    settleEvents();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
}

TEST_F(AccountScreensTest, VerifiedSignInReplacesTheScreenByTheWorkspace)
{
    // A labelled QLabel named WorkScreen stands in for the workspace, so the test can recognise it
    // by object name.
    AccountsModule::setWorkScreenFactory([](Navigator &, qv::client::AuthUser user) {
        auto label = std::make_unique<QLabel>(QStringLiteral("work of ") + user.email);
        label->setObjectName(QStringLiteral("WorkScreen"));
        return std::unique_ptr<QWidget>(std::move(label));
    });
    // A verified account, so signing in goes on to the workspace.
    createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *screen = top<LoginScreen>();
    QTest::keyClicks(screen->emailField()->edit(), QStringLiteral("ada@example.com"));
    // Focus moves to the password field before typing, because gaining focus clears that field and
    // would wipe text typed earlier.
    screen->passwordField()->edit()->setFocus();
    QTest::keyClicks(screen->passwordField()->edit(), QStringLiteral("secret1"));
    QTest::keyClick(screen->passwordField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil(
        [this] { return m_window->currentWidget()->objectName() == QLatin1String("WorkScreen"); }));
    // Depth 1 shows the workspace replaced the sign-in page instead of being pushed on top of it.
    EXPECT_EQ(m_navigator->depth(), 1);
}

TEST_F(AccountScreensTest, WrongPasswordShowsTheShortMessage)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *screen = top<LoginScreen>();
    // No account exists for this address, so the sign-in fails.
    QTest::keyClicks(screen->emailField()->edit(), QStringLiteral("nobody@example.com"));
    screen->passwordField()->edit()->setFocus();
    QTest::keyClicks(screen->passwordField()->edit(), QStringLiteral("secret1"));
    screen->findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
    ASSERT_TRUE(spinUntil([this] { return ShortMessage::current(m_window.get()) != nullptr; }));
    EXPECT_EQ(ShortMessage::current(m_window.get())->text(),
              QStringLiteral("login failed. Incorrect email or password"));
    // The failure message stays for 5000 ms.
    EXPECT_EQ(ShortMessage::current(m_window.get())->duration().count(), 5000);
    ASSERT_TRUE(spinUntil([screen] { return !screen->state().busy(); }));
    // Once the state is no longer busy, the actions stack is back on its first page.
    EXPECT_EQ(screen->actions()->currentIndex(), 0);
}

TEST_F(AccountScreensTest, SignUpScreenOffersThePlansAndBlocksThemForGuests)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    top<LoginScreen>()->findChild<QPushButton *>(QStringLiteral("signUpButton"))->click();
    // The sign-up page is pushed by the button, so the stack is two deep once it arrives.
    ASSERT_TRUE(spinUntil([this] { return m_navigator->depth() == 2; }));
    auto *screen = top<SignUpScreen>();
    ASSERT_TRUE(screen);
    PlanSelector *plan = screen->planSelector();
    EXPECT_EQ(plan->comboBox()->count(), 3);
    EXPECT_EQ(plan->shownText(), QStringLiteral("1 GB storage ($2 USD)"));
    EXPECT_EQ(plan->label(), QStringLiteral("Select a Subscription:"));
    EXPECT_TRUE(screen->accountType()->button(QStringLiteral("Full"))->isChecked());
    EXPECT_TRUE(screen->language()->button(QStringLiteral("en"))->isChecked());
    EXPECT_EQ(screen->language()->button(QStringLiteral("fr"))->text(),
              QStringLiteral("française"));
    screenshot(QStringLiteral("signup"));

    // Choosing Guest relabels the selector and blocks it.
    screen->accountType()->button(QStringLiteral("Guest"))->click();
    settleEvents();
    EXPECT_EQ(plan->label(), QStringLiteral("Selection not available to Guests:"));
    EXPECT_TRUE(plan->isBlocked());
    // A click on the blocked combo box leaves the selected plan at the first price.
    QTest::mouseClick(plan->comboBox(), Qt::LeftButton);
    EXPECT_EQ(screen->state().selectedPlan(), QStringLiteral("price_plan1_monthly"));

    // "Cancel" closes the page at once.
    screen->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    settleEvents();
    EXPECT_EQ(m_navigator->depth(), 1);
}

TEST_F(AccountScreensTest, LicenceDialogDeclinedLeavesTheSignUpFormAlone)
{
    m_navigator->push(std::make_unique<SignUpScreen>(*m_navigator, products()));
    auto *screen = top<SignUpScreen>();
    screen->findChild<QPushButton *>(QStringLiteral("signUpButton"))->click();
    ASSERT_TRUE(spinUntil([] { return LicenseDialog::openDialog() != nullptr; }));
    LicenseDialog *dialog = LicenseDialog::openDialog();
    EXPECT_EQ(dialog->textBox()->toPlainText(), screen->state().licenseText());
    // Drawn inside the window like the other dialogs; a click beside it leaves it open.
    EXPECT_FALSE(dialog->isWindow());
    // Clicks near the parent's top-left corner, outside the dialog, which must stay open.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    settleEvents();
    EXPECT_EQ(LicenseDialog::openDialog(), dialog);
    screenshot(QStringLiteral("license"));
    QPixmap shot = dialog->grab();
    EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("accounts-license-dialog.png"))));
    dialog->declineButton()->click();
    ASSERT_TRUE(spinUntil([] { return LicenseDialog::openDialog() == nullptr; }));
    // After declining, the profile form shows no validation error and the dialog presenter was
    // never called, so nothing was submitted.
    EXPECT_TRUE(screen->profile()->field(QStringLiteral("first_name"))->error().isEmpty());
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
}

TEST_F(AccountScreensTest, GuestScreenShowsTheLockedAddressAndCancelGivesFalse)
{
    // The outer optional tells whether the coroutine finished; the inner one is what the guest
    // page returned.
    std::optional<std::optional<bool>> result;
    auto collect = [](Navigator &navigator,
                      std::optional<std::optional<bool>> &out) -> QCoro::Task<> {
        auto screen = CreateGuestScreen::open(navigator, QStringLiteral("guest@example.com"));
        out = co_await std::move(screen);
    };
    // The task starts at once and pushes the guest page, then waits inside co_await; running keeps
    // it alive while result, captured by reference, must outlive it.
    auto running = collect(*m_navigator, result);
    auto *screen = top<CreateGuestScreen>();
    ASSERT_TRUE(screen);
    FormTextField *email = screen->profile()->field(QStringLiteral("email"));
    EXPECT_EQ(email->text(), QStringLiteral("guest@example.com"));
    EXPECT_TRUE(email->edit()->isReadOnly());
    EXPECT_EQ(screen->findChild<QPushButton *>(QStringLiteral("createButton"))->text(),
              QStringLiteral("Create"));
    screenshot(QStringLiteral("guest"));

    // Create with an empty country fails validation and the page stays.
    screen->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
    settleEvents();
    EXPECT_EQ(screen->profile()->field(QStringLiteral("country"))->error(),
              QStringLiteral("This field cannot be empty."));

    screen->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    // The page leaves by deferred deletion, which only a returning event loop runs.
    ASSERT_TRUE(spinUntil([&result] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result.has_value();
    }));
    // Cancel gives false, not an empty result.
    EXPECT_EQ(*result, std::optional<bool>(false));
}

TEST_F(AccountScreensTest, AccountPageLoadsThenShowsTheFiguresAndButtons)
{
    const auto account =
        createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    // The record is stored as putUser returns it; the fields set below change only the shared copy
    // the page reads.
    auto user = std::make_shared<QVUser>(putUser(account.uid, account.email, false));
    user->paymentStatus = 1;
    user->subscriptionId = QStringLiteral("sub_1");
    user->productId = QStringLiteral("price_plan2_monthly");
    m_navigator->push(std::make_unique<AccountScreen>(*m_navigator, user, QString()));
    auto *screen = qobject_cast<AccountScreen *>(m_window->currentWidget());
    ASSERT_TRUE(screen);
    // Page 0 is shown while the state loads; page 1, with the figures, once loading ends.
    EXPECT_EQ(screen->pages()->currentIndex(), 0);
    ASSERT_TRUE(spinUntil([screen] { return !screen->state().loading(); }));
    settleEvents();
    EXPECT_EQ(screen->pages()->currentIndex(), 1);
    EXPECT_EQ(screen->field(QStringLiteral("first_name"))->text(), QStringLiteral("Ada"));
    EXPECT_EQ(screen->field(QStringLiteral("used_storage"))->text(), QStringLiteral("0.00 Bytes"));
    EXPECT_EQ(screen->field(QStringLiteral("case_numbers"))->text(), QStringLiteral("0"));
    // Payment status 1 gives the no-payment text.
    EXPECT_EQ(screen->field(QStringLiteral("payment"))->text(),
              QStringLiteral("No active subscription: no payment has been received."));
    EXPECT_EQ(screen->field(QStringLiteral("guest"))->text(), QStringLiteral("Full member"));
    EXPECT_TRUE(screen->field(QStringLiteral("email"))->edit()->isReadOnly());
    EXPECT_EQ(screen->planSelector()->shownText(), QStringLiteral("5 GB storage ($5 USD)"));
    EXPECT_FALSE(screen->button(QStringLiteral("upgradeSubscriptionButton"))->isVisible());
    EXPECT_TRUE(screen->button(QStringLiteral("cancelSubscriptionButton"))->isVisible());
    screenshot(QStringLiteral("account"));

    // Guest is flipped on the shared user; toggling the password view makes the page redraw, which
    // picks up the guest flag and shows the upgrade button.
    user->guest = true;
    screen->state().toggleShowPasswords();
    settleEvents();
    EXPECT_TRUE(screen->button(QStringLiteral("upgradeSubscriptionButton"))->isVisible());
    EXPECT_FALSE(screen->button(QStringLiteral("changeSubscriptionButton"))->isVisible());
    EXPECT_EQ(screen->field(QStringLiteral("password"))->edit()->echoMode(), QLineEdit::Normal);

    // A language switch re-translates the page at once.
    Localisation::instance().setLanguage(QStringLiteral("de"));
    settleEvents();
    const QString german = translate(QStringLiteral("firstName"));
    Localisation::instance().setLanguage(QStringLiteral("en"));
    EXPECT_NE(german, QStringLiteral("First name"));
    Localisation::instance().setLanguage(QStringLiteral("de"));
    settleEvents();
    EXPECT_EQ(screen->field(QStringLiteral("first_name"))->label(), german);
    EXPECT_EQ(screen->button(QStringLiteral("upgradeSubscriptionButton"))->text(),
              translate(QStringLiteral("upgradeSubscription")));
    // The language is global, so English is restored for later tests.
    Localisation::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(AccountScreensTest, EnterOnAnyPartOfTheSignInFormSignsIn)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *screen = top<LoginScreen>();
    // The screen that comes on top has the keyboard on its first field.
    EXPECT_EQ(m_window->focusWidget(), screen->emailField()->edit());
    auto *forgot = screen->findChild<QPushButton *>(QStringLiteral("forgotPasswordButton"));
    forgot->setFocus();
    // Return on a focused button still runs the form's sign-in.
    QTest::keyClick(forgot, Qt::Key_Return);
    settleEvents();
    // Enter ran the sign-in (its validation), not the focused button.
    EXPECT_EQ(screen->emailField()->error(), QStringLiteral("This field cannot be empty."));
    // No short message: validation stopped the sign-in before any backend call.
    EXPECT_EQ(ShortMessage::current(m_window.get()), nullptr);
}

TEST_F(AccountScreensTest, FormsKeepTheirSpacingAndRowsTheirLineWhenMessagesAppear)
{
    m_navigator->push(std::make_unique<LoginScreen>(*m_navigator));
    auto *login = top<LoginScreen>();
    // The edit's top inside its field, i.e. the space the label takes above the edit.
    const auto gap = [](FormTextField *field) {
        return field->edit()->mapTo(field, QPoint(0, 0)).y();
    };
    const int small = gap(login->emailField());
    const int between = login->passwordField()->y() - login->emailField()->y();
    // A larger window must keep both the label gap and the distance between rows.
    m_window->resize(1600, 1000);
    settleEvents();
    EXPECT_EQ(gap(login->emailField()), small);
    EXPECT_EQ(login->passwordField()->y() - login->emailField()->y(), between);

    m_navigator->push(
        std::make_unique<CreateGuestScreen>(*m_navigator, QStringLiteral("guest@example.com")));
    auto *guest = top<CreateGuestScreen>();
    FormTextField *first = guest->profile()->field(QStringLiteral("first_name"));
    FormTextField *last = guest->profile()->field(QStringLiteral("last_name"));
    // First and last name share a row: the last name's edit top is the reference line.
    const int lastEditTop = last->edit()->mapTo(guest, QPoint(0, 0)).y();
    first->setError(QStringLiteral("This field cannot be empty."));
    settleEvents();
    EXPECT_EQ(last->edit()->mapTo(guest, QPoint(0, 0)).y(), lastEditTop);
    // The error under the first name neither moves its neighbour nor its own edit off the row's
    // line.
    EXPECT_EQ(first->edit()->mapTo(guest, QPoint(0, 0)).y(), lastEditTop);
}

TEST_F(AccountScreensTest, ButtonTextsThatDoNotFitEndInAnEllipsis)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    // primaryButton makes an ElidingButton, which the cast checks.
    auto *button = qobject_cast<ElidingButton *>(AccountsScreen::primaryButton(
        QStringLiteral("Change the subscription plan"), QStringLiteral("b"), &row));
    ASSERT_NE(button, nullptr);
    layout->addWidget(button);
    row.resize(600, 60);
    row.show();
    settleEvents();
    EXPECT_EQ(button->shownText(), button->text());
    // At 110 px the button is narrower than its size hint, so the shown text is cut and ends in
    // U+2026, while text() keeps the full label.
    row.resize(110, 60);
    settleEvents();
    EXPECT_LT(button->width(), button->sizeHint().width());
    EXPECT_TRUE(button->shownText().endsWith(QChar(0x2026))) << button->shownText().toStdString();
    EXPECT_EQ(button->text(), QStringLiteral("Change the subscription plan"));
}
