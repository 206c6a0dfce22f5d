/*
 * Drives the login screen state through its three handlers, handleLogin, handleForgotPassword and
 * handleSignUp, and checks what reaches the fixture's recording host: focus moves, navigation
 * entries, timed messages, dialogs, mails and report lines. Each test gets a fresh state in SetUp,
 * attached to m_host, and TearDown detaches it before the base fixture tears down, so the state
 * never outlives the host it writes to. Tests arrange accounts, fault switches and dialog answers
 * first, then await one handler and read the results once its task has finished. Most tests also
 * check that the busy flag is cleared on the path they exercise.
 */
#include "accounts_testsupport.h"

#include <accounts/loginscreenstate.h>
#include <client/auth/auth.h>

using qv::client::Auth;

namespace {

// Fixture that pairs one LoginScreenState with the host and environment that AccountsTest
// provides.
class LoginScreenStateTest : public AccountsTest
{
protected:
    // The base fixture runs first so that everything it prepares exists before the state is
    // created and attached.
    void SetUp() override
    {
        AccountsTest::SetUp();
        m_state = LoginScreenState::create();
        m_state->attach(&m_host);
    }
    // Detaching before the reset and before the base teardown keeps the state from writing to a
    // host that is being torn down.
    void TearDown() override
    {
        m_state->detach();
        m_state.reset();
        AccountsTest::TearDown();
    }

    // Writes both login fields into the form model that handleLogin validates and leaves the other
    // fields as they are.
    void fill(const QString &email, const QString &password)
    {
        m_state->form().setValue(QStringLiteral("email"), email);
        m_state->form().setValue(QStringLiteral("password"), password);
    }

    std::shared_ptr<LoginScreenState> m_state;
};

} // namespace

// With both fields empty, each one gets the empty-field error, but focus goes only to the first
// invalid field, email, and nobody is signed in.
TEST_F(LoginScreenStateTest, EmptyFormShowsBothMessagesFocusesTheEmailAndSignsNobodyIn)
{
    await(m_state->handleLogin());
    EXPECT_EQ(m_state->form().error(QStringLiteral("email")),
              QStringLiteral("This field cannot be empty."));
    EXPECT_EQ(m_state->form().error(QStringLiteral("password")),
              QStringLiteral("This field cannot be empty."));
    EXPECT_EQ(m_host.focused, QStringList{QStringLiteral("email")});
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
    EXPECT_FALSE(Auth::instance().currentUser());
}

// A five-character password is below the minimum length of 6, and because the email is valid the
// password is now the first invalid field, so it takes the focus.
TEST_F(LoginScreenStateTest, ShortPasswordMovesTheFocusToThePassword)
{
    fill(QStringLiteral("ada@example.com"), QStringLiteral("12345"));
    await(m_state->handleLogin());
    EXPECT_EQ(m_host.focused, QStringList{QStringLiteral("password")});
    EXPECT_EQ(m_state->form().error(QStringLiteral("password")),
              QStringLiteral("Value must have a length greater than or equal to 6."));
}

// The stored password is "secret1" but the typed one is "  secret1 ", so this sign-in succeeds
// only because surrounding blanks are trimmed; the navigation entry is "work:" followed by the
// email.
TEST_F(LoginScreenStateTest, VerifiedUserGoesOnToTheWorkspaceWithTheTrimmedPassword)
{
    createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    fill(QStringLiteral("ada@example.com"), QStringLiteral("  secret1 "));
    await(m_state->handleLogin());
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("work:ada@example.com")});
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_FALSE(m_state->busy());
    ASSERT_TRUE(Auth::instance().currentUser());
    EXPECT_EQ(Auth::instance().currentUser()->email, QStringLiteral("ada@example.com"));
}

// An unverified account is still signed in, and the state asks one confirmation question; refusing
// it sends no mail and keeps the user on this screen.
TEST_F(LoginScreenStateTest, UnverifiedUserDecliningTheMailStaysSignedInOnTheScreen)
{
    createAccount(QStringLiteral("bob@example.com"), QStringLiteral("secret1"), false);
    // Counted after the account is created, so only mails sent by handleLogin are compared.
    const auto mailsBefore = m_env->mails().size();
    fill(QStringLiteral("bob@example.com"), QStringLiteral("secret1"));
    m_dialogs->answerConfirmation(false);
    await(m_state->handleLogin());
    ASSERT_EQ(m_dialogs->calls().size(), 1);
    EXPECT_EQ(m_dialogs->calls()[0].kind, RecordingDialogPresenter::Kind::Confirmation);
    EXPECT_EQ(m_dialogs->calls()[0].text, LoginScreenState::unverifiedQuestion());
    EXPECT_EQ(m_env->mails().size(), mailsBefore);
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
    ASSERT_TRUE(Auth::instance().currentUser());
    EXPECT_EQ(Auth::instance().currentUser()->email, QStringLiteral("bob@example.com"));
}

// Accepting the question sends one verification mail, and a second dialog call, the success info,
// follows the question.
TEST_F(LoginScreenStateTest, UnverifiedUserConsentingGetsAMailAndTheSuccessDialog)
{
    createAccount(QStringLiteral("bob@example.com"), QStringLiteral("secret1"), false);
    const auto mailsBefore = m_env->mails().size();
    fill(QStringLiteral("bob@example.com"), QStringLiteral("secret1"));
    m_dialogs->answerConfirmation(true);
    await(m_state->handleLogin());
    EXPECT_EQ(m_env->mails().size(), mailsBefore + 1);
    ASSERT_EQ(m_dialogs->calls().size(), 2);
    const auto &info = m_dialogs->calls()[1];
    EXPECT_EQ(info.title, QStringLiteral("Success"));
    EXPECT_EQ(info.text, LoginScreenState::verificationSentText());
    EXPECT_EQ(info.icon, DialogIcon::success());
    EXPECT_TRUE(m_host.navigation.isEmpty());
}

// An existing address with a wrong password and an unknown address both produce the same text and
// the same 5000 ms duration.
TEST_F(LoginScreenStateTest, AuthenticationFailuresShowTheFiveSecondMessage)
{
    createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    const QStringList emails = {QStringLiteral("ada@example.com"),
                                QStringLiteral("nobody@example.com")};
    for (const QString &email : emails) {
        // Cleared on each round so each address's messages are checked on their own.
        m_host.messages.clear();
        fill(email, QStringLiteral("wrong-password"));
        await(m_state->handleLogin());
        ASSERT_EQ(m_host.messages.size(), 1) << email.toStdString();
        EXPECT_EQ(m_host.messages[0].text,
                  QStringLiteral("login failed. Incorrect email or password"));
        EXPECT_EQ(m_host.messages[0].milliseconds, 5000);
        EXPECT_FALSE(m_state->busy());
    }
    // The failed attempts leave the typed password in the form.
    EXPECT_EQ(m_state->form().value(QStringLiteral("password")), QStringLiteral("wrong-password"));
    EXPECT_TRUE(m_host.navigation.isEmpty());
}

// A failure that is not an authentication error, here the host refusing to build the work screen
// after sign-in, gets the generic 4000 ms message and two report calls: the email set as a custom
// key, then a log line that names the error and handleLogin.
TEST_F(LoginScreenStateTest, AnotherFailureSaysLoginFailedAndReportsTheAddress)
{
    createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    m_host.workScreenFailure = QStringLiteral("the workspace cannot be built");
    fill(QStringLiteral("ada@example.com"), QStringLiteral(" secret1"));
    await(m_state->handleLogin());
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_EQ(m_host.messages[0].text, QStringLiteral("login failed"));
    EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
    EXPECT_EQ(reportTranscript(),
              (QStringList{QStringLiteral("setCustomKey(email|ada@example.com)"),
                           QStringLiteral("log(Login failed with Error: the workspace cannot be "
                                          "built, at LoginScreenState::handleLogin)")}));
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_FALSE(m_state->busy());
}

// With the "signIn" answer carrying no user, handleLogin ends with no message, dialog, report or
// navigation, and nobody is signed in.
TEST_F(LoginScreenStateTest, AnAnswerWithoutAUserEndsQuietly)
{
    answerWithoutUser(QStringLiteral("signIn"));
    fill(QStringLiteral("ada@example.com"), QStringLiteral("secret1"));
    await(m_state->handleLogin());
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(reportTranscript().isEmpty());
    EXPECT_FALSE(Auth::instance().currentUser());
    EXPECT_FALSE(m_state->busy());
}

// With the host marked as not shown, even a failing login for an unknown address produces no
// message and no navigation.
TEST_F(LoginScreenStateTest, NothingIsShownOnceTheScreenWasLeft)
{
    fill(QStringLiteral("nobody@example.com"), QStringLiteral("secret1"));
    m_host.shown = false;
    await(m_state->handleLogin());
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_TRUE(m_host.navigation.isEmpty());
}

TEST_F(LoginScreenStateTest, ForgotPasswordWithoutAnAddressOnlyPrompts)
{
    const QString prompt = QStringLiteral(
        "Please provifde your email in the designated field and an email will be send to you to "
        "reset your password");
    // An empty string and a blanks-only string both count as no address, so each round gets only
    // the 4000 ms prompt and no mail is sent.
    for (const QString &typed : {QString(), QStringLiteral("   ")}) {
        m_host.messages.clear();
        m_state->form().setValue(QStringLiteral("email"), typed);
        await(m_state->handleForgotPassword());
        ASSERT_EQ(m_host.messages.size(), 1);
        EXPECT_EQ(m_host.messages[0].text, prompt);
        EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
    }
    EXPECT_TRUE(m_env->mails().isEmpty());
    EXPECT_FALSE(m_state->busy());
}

TEST_F(LoginScreenStateTest, ForgotPasswordSendsTheResetMailToTheTrimmedAddress)
{
    createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
    const auto mailsBefore = m_env->mails().size();
    m_state->form().setValue(QStringLiteral("email"), QStringLiteral(" ada@example.com "));
    await(m_state->handleForgotPassword());
    EXPECT_EQ(m_env->mails().size(), mailsBefore + 1);
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_EQ(m_host.messages[0].text,
              QStringLiteral("An email has been sent to you to reset your email"));
    EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
}

TEST_F(LoginScreenStateTest, RefusedResetIsOnlyLogged)
{
    // Makes the next sendPasswordResetEmail fail with the code too-many-requests; the user sees
    // nothing, and one report line carries the code in brackets and the message.
    m_env->faultSwitches().failNext(QStringLiteral("auth/sendPasswordResetEmail"),
                                    QStringLiteral("too-many-requests"), QStringLiteral("Later."));
    m_state->form().setValue(QStringLiteral("email"), QStringLiteral("ada@example.com"));
    await(m_state->handleForgotPassword());
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_EQ(m_reports->lines(),
              QStringList{QStringLiteral("sendPasswordResetEmail failed. Email: ada@example.com}, "
                                         "\nError: [auth/too-many-requests] Later.")});
    EXPECT_FALSE(m_state->busy());
}

// The sign-up navigation entry carries the number of active products, 3, and the host receives
// those products with the plan-1 monthly price first.
TEST_F(LoginScreenStateTest, SignUpOpensWithTheActiveProducts)
{
    await(m_state->handleSignUp());
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("signUp:3")});
    ASSERT_EQ(m_host.pushedProducts.size(), 3);
    EXPECT_EQ(m_host.pushedProducts[0].prices[0].id, QStringLiteral("price_plan1_monthly"));
    EXPECT_FALSE(m_state->busy());
}
