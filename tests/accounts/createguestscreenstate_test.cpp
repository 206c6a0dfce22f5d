/*
 * Runs the guest-creation screen state end to end against the test backend from AccountsTest. Each
 * test signs a member in and builds a state for a fixed guest address. It then fills or changes
 * the form, awaits handleCreateGuest, and checks the dialogs, host navigation, host messages,
 * report lines and stored user documents. The fixture attaches the state to m_host in SetUp and
 * detaches it in TearDown, so navigation, focus and messages are all observed through that host.
 * The tests cover five cases: success, a refused field, an address already in use, a creation that
 * yields no user, and a failed record write.
 */
#include "accounts_testsupport.h"

#include <accounts/createguestscreenstate.h>
#include <backend/database/failureswitches.h>
#include <client/auth/auth.h>
#include <localisation/localisation.h>

using qv::client::Auth;

namespace {

// Fixture that starts every test with a member signed in and a guest-creation state already
// attached to the host.
class CreateGuestScreenStateTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // The member is created and signed in first so the tests can check that creating a guest
        // leaves this member as the current user.
        createAccount(QStringLiteral("member@example.com"), QStringLiteral("secret1"), true);
        await(Auth::instance().signInWithEmailAndPassword(QStringLiteral("member@example.com"),
                                                          QStringLiteral("secret1")));
        // The guest address is fixed when the state is made; fillValid sets no email field, so the
        // address comes only from here.
        m_state = CreateGuestScreenState::create(QStringLiteral("guest@example.com"));
        m_state->attach(&m_host);
    }
    void TearDown() override
    {
        // Detaching and resetting the state runs before the base TearDown, so the state is gone
        // before the environment it used is torn down.
        m_state->detach();
        m_state.reset();
        AccountsTest::TearDown();
    }

    // Fills every field the guest form checks with passing values. The blank after the last name
    // and the blanks around the password let the first test show that the last name is stored as
    // typed while the password is trimmed before the account is made.
    void fillValid()
    {
        FormModel &form = m_state->form();
        form.setValue(QStringLiteral("first_name"), QStringLiteral("Gus"));
        form.setValue(QStringLiteral("last_name"), QStringLiteral("Guest "));
        form.setValue(QStringLiteral("country"), QStringLiteral("FR"));
        form.setValue(QStringLiteral("password"), QStringLiteral(" guest1 "));
        form.setValue(QStringLiteral("confirm_password"), QStringLiteral(" guest1 "));
        form.setValue(QStringLiteral("language"), QStringLiteral("fr"));
    }

    std::shared_ptr<CreateGuestScreenState> m_state;
};

} // namespace

TEST_F(CreateGuestScreenStateTest, CreatesTheGuestAndKeepsTheMemberSignedIn)
{
    fillValid();
    // Holding the dialog keeps handleCreateGuest suspended inside the success dialog, so the state
    // can be inspected while the task is still running.
    m_dialogs->setHolding(true);
    auto running = m_state->handleCreateGuest();
    // spinUntil processes events until exactly one dialog has opened; the running task has not
    // finished at this point.
    ASSERT_TRUE(qv::test::BackendTestEnvironment::spinUntil(
        [this] { return m_dialogs->openCount() == 1; }));
    // The screen closes only after the dialog was closed.
    EXPECT_TRUE(m_host.navigation.isEmpty());
    // busy stays true while the dialog is open and is expected to be false once the task
    // completes.
    EXPECT_TRUE(m_state->busy());
    // Turning holding off and releasing lets the open dialog return, so the awaited task can run
    // to its end.
    m_dialogs->setHolding(false);
    m_dialogs->release();
    await(std::move(running));

    // Dialog text is the title and message joined by " / ", both looked up through translate.
    EXPECT_EQ(dialogTexts(),
              QStringList{translate(QStringLiteral("guestCreated")) + QStringLiteral(" / ") +
                          translate(QStringLiteral("guestCreatedMsg"))});
    EXPECT_EQ(m_dialogs->calls()[0].icon, DialogIcon::success());
    // The host records "close:true" when the screen closes with success; "close:false" marks a
    // failed creation in the later tests.
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("close:true")});
    EXPECT_FALSE(m_state->busy());
    ASSERT_TRUE(Auth::instance().currentUser());
    EXPECT_EQ(Auth::instance().currentUser()->email, QStringLiteral("member@example.com"));
    // Creating a guest sends no mail through the test environment.
    EXPECT_TRUE(m_env->mails().isEmpty());

    // Looks the guest up by address; exactly one user document must exist for it.
    qv::backend::DocumentQuery query(QStringLiteral("users"));
    query.whereEqualTo(QStringLiteral("email"), QStringLiteral("guest@example.com"));
    const auto found = m_store->query(query);
    ASSERT_EQ(found.size(), 1);
    const QVUser record = QVUser::fromJson(found.first().data);
    // The stored userId must equal the id of the document that holds it.
    EXPECT_EQ(record.userId, found.first().id);
    EXPECT_EQ(record.lastName, QStringLiteral("Guest "));
    // The fields the guest form does not have are stored as a single hyphen.
    EXPECT_EQ(record.company, QStringLiteral("-"));
    EXPECT_EQ(record.telephone, QStringLiteral("-"));
    EXPECT_EQ(record.stripeId, QStringLiteral("-"));
    EXPECT_EQ(record.productId, QStringLiteral("-"));
    EXPECT_TRUE(record.guest);
    EXPECT_EQ(record.language, QStringLiteral("fr"));

    // The guest signs in with the trimmed password.
    EXPECT_NO_THROW(await(Auth::instance().signInWithEmailAndPassword(
        QStringLiteral("guest@example.com"), QStringLiteral("guest1"))));
}

// A blank country is refused by validation: the field gets the required message, focus moves to
// it, a generic failure dialog opens and the screen stays open.
TEST_F(CreateGuestScreenStateTest, EmptyCountryIsRefusedUnderItsField)
{
    fillValid();
    m_state->form().setValue(QStringLiteral("country"), QString());
    await(m_state->handleCreateGuest());
    EXPECT_EQ(m_state->form().error(QStringLiteral("country")),
              QStringLiteral("This field cannot be empty."));
    EXPECT_EQ(m_host.focused, QStringList{QStringLiteral("country")});
    EXPECT_EQ(dialogTexts(),
              QStringList{QStringLiteral("Failed / Please correct your input and try again")});
    EXPECT_TRUE(m_host.navigation.isEmpty());
}

// When the guest address already has an account, the failure is shown as a 4000 ms host message
// instead of a dialog. The screen stays open, nothing is reported and busy is cleared.
TEST_F(CreateGuestScreenStateTest, AddressWithAnAccountKeepsTheFormOpen)
{
    createAccount(QStringLiteral("guest@example.com"), QStringLiteral("other1"), false);
    fillValid();
    await(m_state->handleCreateGuest());
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_EQ(m_host.messages[0].text,
              QStringLiteral("Error message: The email address is already in use by another "
                             "account."));
    EXPECT_EQ(m_host.messages[0].milliseconds, 4000);
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_TRUE(m_reports->lines().isEmpty());
    EXPECT_FALSE(m_state->busy());
}

TEST_F(CreateGuestScreenStateTest, ACreationWithoutAUserShowsTheFailureAndClosesWithFalse)
{
    // answerWithoutUser makes createUser answer without a user. The state then shows the failure
    // dialog and closes with false, without a host message or a report line.
    answerWithoutUser(QStringLiteral("createUser"));
    fillValid();
    await(m_state->handleCreateGuest());
    EXPECT_EQ(dialogTexts(),
              QStringList{translate(QStringLiteral("errorOperation")) + QStringLiteral(" / ") +
                          translate(QStringLiteral("guestCreatedMsgfailed"))});
    ASSERT_FALSE(m_dialogs->calls().isEmpty());
    EXPECT_EQ(m_dialogs->calls()[0].icon, DialogIcon::failure());
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("close:false")});
    EXPECT_TRUE(m_host.messages.isEmpty());
    EXPECT_TRUE(m_reports->lines().isEmpty());
    EXPECT_FALSE(m_state->busy());
}

TEST_F(CreateGuestScreenStateTest, FailedRecordWriteClosesWithFalse)
{
    fillValid();
    // failNext makes the next Set on the store fail with code "unavailable" and text "store down".
    // The error is expected in the report lines together with the guest address.
    m_store->failNext(qv::backend::Operation::Set, QString(), QStringLiteral("unavailable"),
                      QStringLiteral("store down"));
    await(m_state->handleCreateGuest());
    EXPECT_EQ(m_reports->lines(),
              QStringList{QStringLiteral("Login failed. Email: guest@example.com}, \nError: "
                                         "[database/unavailable] store down")});
    EXPECT_EQ(dialogTexts(),
              QStringList{translate(QStringLiteral("errorOperation")) + QStringLiteral(" / ") +
                          translate(QStringLiteral("guestCreatedMsgfailed"))});
    EXPECT_EQ(m_dialogs->calls()[0].icon, DialogIcon::failure());
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("close:false")});
    EXPECT_FALSE(m_state->busy());
}
