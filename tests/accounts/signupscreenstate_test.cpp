/*
 * Exercises the sign-up screen state from the licence prompt to a finished registration: the
 * licence text shown through the host, form validation, account creation, a polling wait for the
 * payment customer record, the optional checkout page, the stored user record and the verification
 * mail. The fixture builds the state from the test products and replaces its pause with a
 * recorder, so waits between customer lookups are recorded and their lengths can be checked. A
 * hook on that recorder lets a test make the customer record appear at a chosen pause. Tests set
 * licence answers, account type, plan and faults before awaiting handleSignUp, then inspect
 * dialogs, messages, navigation, stored records and mails.
 */
#include "accounts_testsupport.h"

#include <accounts/signupscreenstate.h>
#include <backend/database/failureswitches.h>
#include <client/auth/auth.h>
#include <localisation/assets.h>

using qv::client::Auth;

namespace {

// Fixture holding one SignUpScreenState plus the recorder that receives its pauses.
class SignUpScreenStateTest : public AccountsTest
{
protected:
    // The recorder is installed before any handler runs, so every wait in handleSignUp goes to
    // m_pauses.
    void SetUp() override
    {
        AccountsTest::SetUp();
        m_state = SignUpScreenState::create(products());
        m_state->attach(&m_host);
        m_pauses = std::make_shared<RecordedPauses>();
        m_state->setPause(pauseRecorder(m_pauses));
    }
    void TearDown() override
    {
        m_state->detach();
        m_state.reset();
        AccountsTest::TearDown();
    }

    // Fills every required field with valid values. The leading blank in first_name is kept in the
    // stored record, while the blanks around both passwords are trimmed when the account is
    // created.
    void fillValid(const QString &email = QStringLiteral("new@example.com"))
    {
        FormModel &form = m_state->form();
        form.setValue(QStringLiteral("first_name"), QStringLiteral(" Ada"));
        form.setValue(QStringLiteral("last_name"), QStringLiteral("Lovelace"));
        form.setValue(QStringLiteral("email"), email);
        form.setValue(QStringLiteral("country"), QStringLiteral("UK"));
        form.setValue(QStringLiteral("password"), QStringLiteral(" secret1 "));
        form.setValue(QStringLiteral("confirm_password"), QStringLiteral(" secret1 "));
    }

    /// The customer record appears when the given pause starts (0: before the first lookup).
    void customerAppearsAt(int pauseNumber, const QString &email)
    {
        // Pause 0 means the record exists before the first lookup, so it is written at once and no
        // hook is set.
        if (pauseNumber == 0) {
            putCustomer(QStringLiteral("early"), email);
            return;
        }
        // Pauses are numbered from 1, and the hook runs as each pause starts. With pauseNumber 2,
        // the record is written during the second wait and found by the third lookup, stored with
        // the customer id "cus_late".
        m_pauses->hook = [this, pauseNumber, email](int number) {
            if (number == pauseNumber)
                putCustomer(QStringLiteral("late"), email);
        };
    }

    // Created per test in SetUp and replaced with no state before the base teardown.
    std::shared_ptr<SignUpScreenState> m_state;
    // Shared with the pause function, so both the recorded seconds and the hook set by the test
    // are seen by the state.
    std::shared_ptr<RecordedPauses> m_pauses;
};

} // namespace

// Defaults: the first product's monthly price is selected, the account type is Full, the licence
// is loaded from the assets, and the payment customer id holds an empty string rather than being
// absent.
TEST_F(SignUpScreenStateTest, StartsWithTheFirstPlanFullAndTheLicenceText)
{
    EXPECT_EQ(m_state->selectedPlan(), QStringLiteral("price_plan1_monthly"));
    EXPECT_EQ(m_state->selectedAccountType(), QStringLiteral("Full"));
    EXPECT_NE(m_state->licenseText(), QStringLiteral("Loading..."));
    EXPECT_FALSE(m_state->licenseText().isEmpty());
    EXPECT_EQ(m_state->paymentCustomerId(), std::optional<QString>(QString()));
}

TEST_F(SignUpScreenStateTest, UnreadableLicenceStaysLoading)
{
    // With the asset root pointing at a missing folder before create, the licence keeps its
    // Loading... placeholder, and with no products no plan is selected.
    Assets::setRoot(m_env->scratchPath(QStringLiteral("no-assets")));
    auto state = SignUpScreenState::create({});
    // Restores the test asset root for later tests. The state has already read its licence, so it
    // still shows the placeholder.
    ensureAppTestApplication();
    EXPECT_EQ(state->licenseText(), QStringLiteral("Loading..."));
    EXPECT_TRUE(state->selectedPlan().isEmpty());
}

// With no licence answers queued, the host declines, so handleSignUp stops before validation: no
// errors, no dialogs, and the partial form is kept. The second call shows the licence again.
TEST_F(SignUpScreenStateTest, DecliningTheLicenceTouchesNothingAndAsksAgainNextTime)
{
    m_state->form().setValue(QStringLiteral("first_name"), QStringLiteral("A"));
    await(m_state->handleSignUp());
    await(m_state->handleSignUp());
    EXPECT_EQ(m_host.licenseTexts.size(), 2);
    EXPECT_EQ(m_host.licenseTexts[0], m_state->licenseText());
    EXPECT_FALSE(m_state->form().hasErrors());
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_EQ(m_state->form().value(QStringLiteral("first_name")), QStringLiteral("A"));
}

TEST_F(SignUpScreenStateTest, InvalidFormAfterTheLicenceShowsFailedAndCreatesNothing)
{
    fillValid();
    // A 31-character company exceeds that field's limit, so validation fails after the licence is
    // accepted, company takes the focus, a failure dialog appears, and no account is created or
    // paused for.
    m_state->form().setValue(QStringLiteral("company"), QString(31, QLatin1Char('c')));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());
    EXPECT_EQ(m_host.focused, QStringList{QStringLiteral("company")});
    EXPECT_EQ(dialogTexts(),
              QStringList{QStringLiteral("Failed / Please correct your input and try again")});
    EXPECT_EQ(m_dialogs->calls()[0].icon, DialogIcon::failure());
    EXPECT_FALSE(Auth::instance().currentUser());
    EXPECT_TRUE(m_pauses->seconds.empty());
}

// The customer appears at the second pause, so the state waits 5 s and then 6 s, opens the plan-2
// checkout once, sends one verification mail, shows the full-member success dialog and closes the
// screen.
TEST_F(SignUpScreenStateTest, FullMemberFoundAtTheThirdTryGetsCheckoutMailAndRecord)
{
    fillValid();
    m_state->form().setValue(QStringLiteral("language"), QStringLiteral("de"));
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    customerAppearsAt(2, QStringLiteral("new@example.com"));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());

    EXPECT_EQ(m_pauses->seconds, (std::vector<qint64>{5, 6}));
    EXPECT_EQ(m_state->paymentCustomerId(), std::optional<QString>(QStringLiteral("cus_late")));
    ASSERT_EQ(m_opener->opened.size(), 1);
    EXPECT_TRUE(m_opener->opened[0].contains(QStringLiteral("/checkout/")));
    ASSERT_EQ(m_env->mails().size(), 1);
    EXPECT_EQ(dialogTexts(), QStringList{QStringLiteral("Success / ") +
                                         SignUpScreenState::fullMemberSuccessText()});
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("close:none")});
    EXPECT_FALSE(m_state->busy());

    const auto user = Auth::instance().currentUser();
    ASSERT_TRUE(user);
    // Optional fields left empty are stored as "-", productId is the chosen price, stripeId is the
    // customer found late, and payment status starts at 0; created precedes lastLogin.
    const QVUser record = storedUser(user->uid);
    EXPECT_EQ(record.userId, user->uid);
    EXPECT_EQ(record.firstName, QStringLiteral(" Ada"));
    EXPECT_EQ(record.email, QStringLiteral("new@example.com"));
    EXPECT_EQ(record.company, QStringLiteral("-"));
    EXPECT_EQ(record.telephone, QStringLiteral("-"));
    EXPECT_EQ(record.stripeId, QStringLiteral("cus_late"));
    EXPECT_EQ(record.productId, QStringLiteral("price_plan2_monthly"));
    EXPECT_EQ(record.subscriptionId, QStringLiteral("-"));
    EXPECT_EQ(record.paymentStatus, 0);
    EXPECT_FALSE(record.guest);
    EXPECT_EQ(record.language, QStringLiteral("de"));
    EXPECT_LT(record.created, record.lastLogin);
    // The account takes the password without its surrounding blanks.
    await(Auth::instance().signOut());
    EXPECT_NO_THROW(await(Auth::instance().signInWithEmailAndPassword(
        QStringLiteral("new@example.com"), QStringLiteral("secret1"))));
}

// When the opener cannot launch the checkout, the address is still asked for but not opened, and
// the success dialog's text says it could not be opened and contains that address.
TEST_F(SignUpScreenStateTest, ACheckoutTheBrowserCannotOpenIsShownWithItsAddress)
{
    fillValid();
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    customerAppearsAt(0, QStringLiteral("new@example.com"));
    m_opener->canLaunch = false;
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());

    ASSERT_EQ(m_opener->asked.size(), 1);
    EXPECT_TRUE(m_opener->opened.isEmpty());
    ASSERT_EQ(m_dialogs->calls().size(), 1);
    const QString text = m_dialogs->calls()[0].text;
    // The usual wording for an opened checkout must be absent.
    EXPECT_FALSE(text.contains(QStringLiteral("We\u2019ve opened")));
    EXPECT_TRUE(text.contains(QStringLiteral("could not be opened")));
    EXPECT_TRUE(text.contains(m_opener->asked[0]));
    // The registration itself is complete.
    ASSERT_EQ(m_env->mails().size(), 1);
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("close:none")});
}

TEST_F(SignUpScreenStateTest, GuestWaitsForTheCustomerButGetsNoCheckout)
{
    fillValid(QStringLiteral("guest@example.com"));
    m_state->form().setValue(QStringLiteral("company"), QStringLiteral("Firm"));
    // Switching to Guest makes the plan-3 selection ineffective: plan 1 stays selected.
    m_state->selectAccountType(QStringLiteral("Guest"));
    m_state->selectPlan(QStringLiteral("price_plan3_monthly"));
    EXPECT_EQ(m_state->selectedPlan(), QStringLiteral("price_plan1_monthly"));
    // With the customer present before the first lookup, no pause occurs, and a guest gets no
    // checkout page.
    customerAppearsAt(0, QStringLiteral("guest@example.com"));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());

    EXPECT_TRUE(m_pauses->seconds.empty());
    EXPECT_TRUE(m_opener->opened.isEmpty());
    EXPECT_EQ(dialogTexts(),
              QStringList{QStringLiteral("Success / ") + SignUpScreenState::guestSuccessText()});
    // A guest record stores "-" as productId even though a plan is selected, and keeps the company
    // that was given.
    const QVUser record = storedUser(Auth::instance().currentUser()->uid);
    EXPECT_TRUE(record.guest);
    EXPECT_EQ(record.productId, QStringLiteral("-"));
    EXPECT_EQ(record.stripeId, QStringLiteral("cus_early"));
    EXPECT_EQ(record.company, QStringLiteral("Firm"));
    EXPECT_EQ(m_env->mails().size(), 1);
}

// No customer ever appears, so the lookup runs after pauses of 5, 6, 7, 8 and 9 seconds, 35 in
// total, then gives up: the payment id becomes absent, a failure dialog is shown and the account
// is deleted.
TEST_F(SignUpScreenStateTest, NoCustomerAfterThirtyFiveSecondsDeletesTheAccount)
{
    fillValid();
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());

    EXPECT_EQ(m_pauses->seconds, (std::vector<qint64>{5, 6, 7, 8, 9}));
    EXPECT_EQ(m_state->paymentCustomerId(), std::nullopt);
    EXPECT_EQ(dialogTexts(),
              QStringList{QStringLiteral("Failed / ") + SignUpScreenState::failedSignUpText()});
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
    EXPECT_TRUE(m_opener->opened.isEmpty());
    // The address is free again: the account was deleted, and no record exists.
    const auto again =
        createAccount(QStringLiteral("new@example.com"), QStringLiteral("x12345"), false);
    // Creating the same address succeeds only because the earlier account was removed, and no
    // record exists under the new uid.
    EXPECT_FALSE(exists(QStringLiteral("users/") + again.uid));
}

// An address already in use fails at account creation; the service's message is shown for 4000 ms,
// and there is no wait, dialog, report, record or mail.
TEST_F(SignUpScreenStateTest, AddressInUseShowsTheServiceMessageWithoutWaiting)
{
    const auto taken =
        createAccount(QStringLiteral("taken@example.com"), QStringLiteral("secret1"), true);
    fillValid(QStringLiteral("taken@example.com"));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_EQ(m_host.messages[0].text,
              QStringLiteral("Error message: The email address is already in use by another "
                             "account."));
    EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
    EXPECT_TRUE(m_pauses->seconds.empty());
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(m_reports->lines().isEmpty());
    EXPECT_FALSE(m_state->busy());
    // No record for the address's owner, nor a second account.
    EXPECT_FALSE(exists(QStringLiteral("users/") + taken.uid));
    EXPECT_TRUE(m_env->mails().isEmpty());
}

// When account creation answers without a user, the flow shows the failed-sign-up dialog and stops
// before polling, even though the customer record already exists.
TEST_F(SignUpScreenStateTest, AnAccountCreationWithoutAUserShowsFailedAndWaitsForNoCustomer)
{
    answerWithoutUser(QStringLiteral("createUser"));
    fillValid();
    customerAppearsAt(0, QStringLiteral("new@example.com"));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());
    EXPECT_EQ(dialogTexts(),
              QStringList{QStringLiteral("Failed / ") + SignUpScreenState::failedSignUpText()});
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_TRUE(m_pauses->seconds.empty());
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
}

TEST_F(SignUpScreenStateTest, FailedRecordWriteIsReportedAndShown)
{
    fillValid(QStringLiteral("guest@example.com"));
    m_state->selectAccountType(QStringLiteral("Guest"));
    customerAppearsAt(0, QStringLiteral("guest@example.com"));
    // The next Set operation in the store fails, which hits the user-record write after the
    // account and its mail were created.
    m_store->failNext(qv::backend::Operation::Set, QString(), QStringLiteral("unavailable"),
                      QStringLiteral("store down"));
    m_host.licenseAnswers = {true};
    await(m_state->handleSignUp());

    const QString error = QStringLiteral("[database/unavailable] store down");
    ASSERT_EQ(m_host.messages.size(), 1);
    // The message shown to the user and the report line both carry the store's code in brackets,
    // followed by its text.
    EXPECT_EQ(m_host.messages[0].text, QStringLiteral("Signup failed. Error: ") + error);
    EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
    EXPECT_EQ(
        m_reports->lines(),
        QStringList{QStringLiteral("Login failed. Email: guest@example.com}, \nError: ") + error});
    // The report transcript also names recordError, apart from the report line checked above.
    EXPECT_TRUE(reportTranscript().join(QLatin1Char('\n')).contains(QStringLiteral("recordError")));
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
    // What was done stays: the account exists, with its verification mail.
    EXPECT_EQ(m_env->mails().size(), 1);
}
