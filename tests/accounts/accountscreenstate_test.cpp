/*
 * Tests AccountScreenState, the logic behind the account page, without widgets, along with the
 * pure helpers for payment-status texts, plan entries, storage limits and error texts. The fixture
 * creates and signs in a verified account, stores its user record and keeps a shared QVUser that
 * the state reads and writes. Tests seed cases, customers and subscriptions straight into the
 * document store, call open() to create, attach and load a state, then run one handle method and
 * check the dialogs shown, the stored records, the host's navigation and whether the user is still
 * signed in. Pauses return at once and are recorded, so retry loops run without waiting.
 */
#include "accounts_testsupport.h"

#include <accounts/accountscreenstate.h>
#include <accounts/errortexts.h>
#include <accounts/planchoices.h>
#include <client/auth/auth.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_services/clock/clock.h>
#include <localisation/localisation.h>
#include <widgets/brandcolours.h>

using qv::client::Auth;

namespace {

// Byte units for seeding case sizes, e.g. 3.5 GiB for a case that needs more than the 1 GB plan.
constexpr qint64 GiB = 1024LL * 1024 * 1024;
constexpr qint64 MiB = 1024LL * 1024;

// Translates a key in the current language, so expectations follow whichever language is active
// when it is called.
QString key(const char *name)
{
    return translate(QLatin1String(name));
}

// The expected dialog in the "title / text" shape that dialogTexts() is compared against.
QString dialog(const char *title, const char *text)
{
    return key(title) + QStringLiteral(" / ") + key(text);
}

class AccountScreenStateTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        const auto account =
            createAccount(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), true);
        // Signed in, because password changes and cancellation's sign-out need a current user.
        await(Auth::instance().signInWithEmailAndPassword(QStringLiteral("ada@example.com"),
                                                          QStringLiteral("secret1")));
        // The shared user starts equal to the stored record, so tests can tell in-memory edits
        // from stored ones.
        m_user = std::make_shared<QVUser>(putUser(account.uid, account.email, false));
        m_pauses = std::make_shared<RecordedPauses>();
    }
    void TearDown() override
    {
        // A test may never have opened a state; one that did is detached from the host before it
        // is released.
        if (m_state)
            m_state->detach();
        m_state.reset();
        AccountsTest::TearDown();
    }

    /// A member with the customer and an active subscription to priceId.
    void makeMember(const QString &priceId)
    {
        // The customer document takes the user id as its id, and its stripeId is what the stored
        // customer yields.
        m_user->stripeId = putCustomer(m_user->userId, m_user->email);
        putSubscription(m_user->userId, QStringLiteral("sub_1"), priceId);
        m_user->subscriptionId = QStringLiteral("sub_1");
        m_user->productId = priceId;
        m_user->guest = false;
        // The member record is written back so the stored user matches the shared one.
        m_store->set(QStringLiteral("users/") + m_user->userId, m_user->toJson());
    }

    /// A case whose first participant is owner, with one draft version holding bytes.
    void putCase(const QString &caseId, const QStringList &participants, qint64 bytes)
    {
        QVCase qvCase;
        qvCase.caseId = caseId;
        qvCase.lastVersion = QStringLiteral("-");
        qvCase.name = caseId;
        qvCase.created = Clock::now();
        qvCase.updated = Clock::now();
        qvCase.open = true;
        qvCase.lockOwner = QStringLiteral("-");
        qvCase.participants = participants;
        m_store->set(QStringLiteral("cases/") + caseId, qvCase.toJson());
        QVVersion version;
        version.versionId = caseId + QStringLiteral("_v");
        version.caseId = caseId;
        version.published = Clock::now();
        version.draft = true;
        version.participants = participants;
        m_store->set(QStringLiteral("versions/") + version.versionId, version.toJson());
        QVVersionDocument document;
        document.versionDocumentId = caseId + QStringLiteral("_d");
        document.caseId = caseId;
        document.versionId = version.versionId;
        document.name = QStringLiteral("doc");
        document.extension = QStringLiteral("pdf");
        document.reference = QStringLiteral("-");
        document.created = Clock::now();
        document.lastUpdated = Clock::now();
        document.size = bytes;
        document.origin = document.versionDocumentId;
        document.status = 1;
        document.orgStatus = 1;
        m_store->set(QStringLiteral("versiondocuments/") + document.versionDocumentId,
                     document.toJson());
    }

    void open()
    {
        // The documents folder is a scratch path of the test environment.
        m_state = AccountScreenState::create(m_user, m_env->scratchPath(QStringLiteral("docs")));
        m_state->attach(&m_host);
        // Recorded pauses go in after attaching and before load, so every pause of the retry loops
        // is recorded.
        m_state->setPause(pauseRecorder(m_pauses));
        await(m_state->load());
    }

    std::shared_ptr<QVUser> m_user;
    std::shared_ptr<AccountScreenState> m_state;
    std::shared_ptr<RecordedPauses> m_pauses;
};

} // namespace

// Status 0 has its own key and colour, 1 and 3 share a colour, and every other value, negative or
// large, falls back to "unknown" with 0xFF000000.
TEST(PaymentStatusTextTest, KeyAndColourByStatus)
{
    const struct
    {
        qint64 status;
        const char *key;
        QRgb colour;
    } cases[] = {
        {0, "paymentOnTrack", 0xFF0D9488}, {1, "paymentNotReceived", 0xFFD40D3A},
        {2, "unknown", 0xFF000000},        {3, "paymentAccountPaused", 0xFFD40D3A},
        {4, "unknown", 0xFF000000},        {17, "unknown", 0xFF000000},
        {-1, "unknown", 0xFF000000},
    };
    for (const auto &c : cases) {
        const PaymentStatusText text = PaymentStatusText::forStatus(c.status);
        EXPECT_EQ(text.key, QLatin1String(c.key)) << c.status;
        EXPECT_EQ(text.colour.rgba(), c.colour) << c.status;
    }
}

// Amounts in cents are rounded half up to whole units: 999 gives 10, 1250 gives 13, 1249 gives 12;
// the currency is upper-cased after a dollar sign whatever it is.
TEST(PlanChoicesTest, EntryTextRoundsToWholeUnitsAfterADollarSign)
{
    const struct
    {
        qint64 amount;
        const char *currency;
        const char *text;
    } cases[] = {
        {999, "usd", "Plan ($10 USD)"},  {1250, "eur", "Plan ($13 EUR)"},
        {1249, "eur", "Plan ($12 EUR)"}, {0, "gbp", "Plan ($0 GBP)"},
        {199, "usd", "Plan ($2 USD)"},
    };
    for (const auto &c : cases) {
        Product product{
            QStringLiteral("p"),
            QStringLiteral("n"),
            QStringLiteral("Plan"),
            {Price{QStringLiteral("price"), QLatin1String(c.currency), c.amount, true}}};
        EXPECT_EQ(PlanChoices::entryText(product), QLatin1String(c.text));
    }
}

// The limit comes from a product's position: first 1 GB, second 5, third 10, fourth 0, an unknown
// plan 0. A GB size fits when it is at most the limit, so 5.0 fits 5 and 5.01 does not; the MB and
// Bytes sizes here fit even at limit 0.
TEST(PlanChoicesTest, StorageLimitByPositionAndTheFitRule)
{
    QList<Product> products;
    for (const char *id : {"a", "b", "c", "d"})
        products.append({QLatin1String(id), {}, {}, {Price{QLatin1String(id), {}, 100, true}}});
    const struct
    {
        double size;
        const char *unit;
        const char *plan;
        int limit;
        bool fits;
    } cases[] = {
        {3.5, "GB", "a", 1, false},  {3.5, "GB", "b", 5, true},      {5.0, "GB", "b", 5, true},
        {5.01, "GB", "b", 5, false}, {10.5, "GB", "c", 10, false},   {900, "MB", "d", 0, true},
        {900, "MB", "a", 1, true},   {1023, "Bytes", "zz", 0, true}, {1.0, "GB", "zz", 0, false},
    };
    for (const auto &c : cases) {
        const int limit = PlanChoices::storageLimitGB(products, QLatin1String(c.plan));
        EXPECT_EQ(limit, c.limit) << c.plan;
        EXPECT_EQ(PlanChoices::planFits(FileSize{c.size, QLatin1String(c.unit)}, limit), c.fits)
            << c.size << c.unit << " on " << c.plan;
    }
    // The last product that matches decides.
    products.append({QStringLiteral("e"), {}, {}, {Price{QStringLiteral("a"), {}, 1, true}}});
    EXPECT_EQ(PlanChoices::storageLimitGB(products, QStringLiteral("a")), 0);
}

TEST(ErrorTextsTest, BracketedPartsAreRemovedOneByOne)
{
    // Each bracketed part is removed, the spaces around it stay, and a full stop is appended.
    EXPECT_EQ(ErrorTexts::withoutBracketedParts(
                  QStringLiteral("[auth/weak-password] Password should be at least 6 characters")),
              QStringLiteral(" Password should be at least 6 characters."));
    EXPECT_EQ(ErrorTexts::withoutBracketedParts(QStringLiteral("[a] x [b] y")),
              QStringLiteral(" x  y."));
    // A bracket spanning a line break is left as it is.
    EXPECT_EQ(ErrorTexts::withoutBracketedParts(QStringLiteral("[a\nb] c")),
              QStringLiteral("[a\nb] c."));
}

TEST_F(AccountScreenStateTest, LoadsFiguresOfOwnedCasesOnly)
{
    // own1 and own2 list the user first and count; theirs lists the user second and does not. 600
    // + 423 = 1023 bytes, under 1024, so it is shown in Bytes.
    putCase(QStringLiteral("own1"), {m_user->userId, QStringLiteral("other")}, 600);
    putCase(QStringLiteral("own2"), {m_user->userId}, 423);
    putCase(QStringLiteral("theirs"), {QStringLiteral("other"), m_user->userId}, 5000);
    // Status 2 has no text of its own, so "unknown".
    m_user->paymentStatus = 2;
    open();
    EXPECT_FALSE(m_state->loading());
    EXPECT_EQ(m_state->casesText(), QStringLiteral("2"));
    EXPECT_EQ(m_state->usedStorageText(), QStringLiteral("1023.00 Bytes"));
    EXPECT_EQ(m_state->products().size(), 3);
    EXPECT_EQ(m_state->paymentText().key, QStringLiteral("unknown"));
    EXPECT_EQ(m_state->accountTypeText(), key("fullMember"));
    // A user without a plan starts at the first product's first price.
    EXPECT_EQ(m_state->form().value(QStringLiteral("products")),
              QStringLiteral("price_plan1_monthly"));
}

TEST_F(AccountScreenStateTest, PageClosedWhileLoadingIsLeftAlone)
{
    // An empty documents path is enough here, since the load stops early.
    m_state = AccountScreenState::create(m_user, QString());
    m_state->attach(&m_host);
    // With the page no longer shown when load runs, the state stays loading and shows nothing.
    m_host.shown = false;
    await(m_state->load());
    EXPECT_TRUE(m_state->loading());
}

TEST_F(AccountScreenStateTest, ProfileSaveTrimsStoresDefaultsAndSwitchesTheLanguage)
{
    open();
    FormModel &form = m_state->form();
    form.setValue(QStringLiteral("first_name"), QStringLiteral("  Augusta "));
    form.setValue(QStringLiteral("last_name"), QString());
    form.setValue(QStringLiteral("company"), QStringLiteral("   "));
    form.setValue(QStringLiteral("telephone"), QString());
    form.setValue(QStringLiteral("country"), QString());
    form.setValue(QStringLiteral("language"), QStringLiteral("de"));
    // Both expected texts are translated in English before the save switches the language to
    // German.
    const QString individual = key("individual");
    const QString updated = dialog("success", "accountUpdated");
    await(m_state->handleUpdateProfile());

    EXPECT_EQ(dialogTexts(), QStringList{updated});
    EXPECT_EQ(Localisation::instance().currentLanguage(), QStringLiteral("de"));
    const QVUser stored = storedUser(m_user->userId);
    EXPECT_EQ(stored.firstName, QStringLiteral("Augusta"));
    // Empty last name and country are stored as empty; an empty company becomes the "individual"
    // text and an empty telephone "-"; the first name is trimmed.
    EXPECT_EQ(stored.lastName, QString());
    EXPECT_EQ(stored.company, individual);
    EXPECT_EQ(stored.telephone, QStringLiteral("-"));
    EXPECT_EQ(stored.country, QString());
    EXPECT_EQ(stored.language, QStringLiteral("de"));
    EXPECT_EQ(m_user->firstName, QStringLiteral("Augusta"));
    Localisation::instance().setLanguage(QStringLiteral("en"));
}

// A language code outside the offered ones is stored as given.
TEST_F(AccountScreenStateTest, UnknownLanguageCodeIsPassedOnUnchanged)
{
    m_user->language = QStringLiteral("pt");
    open();
    await(m_state->handleUpdateProfile());
    EXPECT_EQ(storedUser(m_user->userId).language, QStringLiteral("pt"));
    // The save may have switched the global language, so English is restored.
    Localisation::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(AccountScreenStateTest, MismatchedPasswordsSaveNothingButKeepTheEditsInMemory)
{
    open();
    // Both an empty and a different confirmation count as a mismatch.
    for (const QString &confirmation : {QString(), QStringLiteral("other1")}) {
        m_dialogs->clear();
        m_state->form().setValue(QStringLiteral("first_name"), QStringLiteral("Changed"));
        m_state->form().setValue(QStringLiteral("password"), QStringLiteral("newpass1"));
        m_state->form().setValue(QStringLiteral("confirm_password"), confirmation);
        await(m_state->handleUpdateProfile());
        EXPECT_EQ(dialogTexts(), QStringList{dialog("errorOperation", "passwordsDoNotMatch")});
        EXPECT_EQ(m_dialogs->calls()[0].icon, DialogIcon::failure());
    }
    // The edit to the first name reached the shared user but not the store.
    EXPECT_EQ(m_user->firstName, QStringLiteral("Changed"));
    EXPECT_EQ(storedUser(m_user->userId).firstName, QStringLiteral("Ada"));
}

TEST_F(AccountScreenStateTest, PasswordChangeSavesTheProfileButKeepsTheLanguage)
{
    open();
    m_state->form().setValue(QStringLiteral("language"), QStringLiteral("fr"));
    // The padded password still matches its confirmation and later signs in as "newpass1", so it
    // is trimmed before use.
    m_state->form().setValue(QStringLiteral("password"), QStringLiteral(" newpass1 "));
    m_state->form().setValue(QStringLiteral("confirm_password"), QStringLiteral("newpass1"));
    await(m_state->handleUpdateProfile());
    EXPECT_EQ(dialogTexts(), QStringList{dialog("success", "accountUpdated")});
    // With a password change the chosen language is stored but not switched to.
    EXPECT_EQ(Localisation::instance().currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(storedUser(m_user->userId).language, QStringLiteral("fr"));
    await(Auth::instance().signOut());
    EXPECT_NO_THROW(await(Auth::instance().signInWithEmailAndPassword(
        QStringLiteral("ada@example.com"), QStringLiteral("newpass1"))));
}

TEST_F(AccountScreenStateTest, RefusedPasswordShowsTheMessageWithoutTheCode)
{
    open();
    // The next password update fails with this code and message.
    m_env->faultSwitches().failNext(QStringLiteral("auth/updatePassword"),
                                    QStringLiteral("requires-recent-login"),
                                    QStringLiteral("Sign in again [first]"));
    m_state->form().setValue(QStringLiteral("first_name"), QStringLiteral("Changed"));
    m_state->form().setValue(QStringLiteral("password"), QStringLiteral("newpass1"));
    m_state->form().setValue(QStringLiteral("confirm_password"), QStringLiteral("newpass1"));
    await(m_state->handleUpdateProfile());
    // The shown text drops the bracketed part and gains a leading space and a full stop: "Sign in
    // again [first]" becomes " Sign in again .".
    EXPECT_EQ(dialogTexts(),
              QStringList{key("errorOperation") + QStringLiteral(" /  Sign in again .")});
    // The refused password leaves the profile unsaved.
    EXPECT_EQ(storedUser(m_user->userId).firstName, QStringLiteral("Ada"));
    const QStringList reports = reportTranscript();
    EXPECT_TRUE(
        reports.contains(QStringLiteral("setUserIdentifier(") + m_user->userId + QLatin1Char(')')));
    EXPECT_TRUE(reports.contains(QStringLiteral("setCustomKey(user email|ada@example.com)")));
    EXPECT_TRUE(reports.contains(QStringLiteral("setCustomKey(userId|") + m_user->userId +
                                 QLatin1Char(')')));
    // The crash reporter logs one line holding the full error with its code and the method's name.
    EXPECT_EQ(m_reports->lines(),
              QStringList{QStringLiteral("Udating password failed with Error: "
                                         "[auth/requires-recent-login] Sign in again [first], at "
                                         "AccountScreenState::handleUpdateProfile")});
}

TEST_F(AccountScreenStateTest, PasswordChangeWithoutASignedInUserIsRefused)
{
    open();
    // With nobody signed in, the password change is refused before the profile is saved.
    await(Auth::instance().signOut());
    m_state->form().setValue(QStringLiteral("password"), QStringLiteral("newpass1"));
    m_state->form().setValue(QStringLiteral("confirm_password"), QStringLiteral("newpass1"));
    await(m_state->handleUpdateProfile());
    EXPECT_EQ(dialogTexts(), QStringList{dialog("errorOperation", "accountNotUpdated")});
}

TEST_F(AccountScreenStateTest, GuestUpgradeBecomesMemberOnceTheCustomerAppears)
{
    m_user->guest = true;
    open();
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    // At the first pause the payment back end's customer appears, so the second look finds it.
    m_pauses->hook = [this](int number) {
        if (number == 1)
            putCustomer(QStringLiteral("c1"), m_user->email);
    };
    await(m_state->handleUpgradeSubscription());
    // One 5-second pause: the customer was found on the try after it.
    EXPECT_EQ(m_pauses->seconds, (std::vector<qint64>{5}));
    EXPECT_EQ(dialogTexts(), QStringList{dialog("success", "upgradeSuccess")});
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("restart")});
    EXPECT_FALSE(m_state->busy());
    const QVUser stored = storedUser(m_user->userId);
    EXPECT_FALSE(stored.guest);
    // The customer id comes from the customer document "c1"; the subscription id stays "-", since
    // only a checkout creates one.
    EXPECT_EQ(stored.stripeId, QStringLiteral("cus_c1"));
    EXPECT_EQ(stored.productId, QStringLiteral("price_plan2_monthly"));
    EXPECT_EQ(stored.subscriptionId, QStringLiteral("-"));
    // The user stays signed in.
    EXPECT_TRUE(Auth::instance().currentUser());
}

TEST_F(AccountScreenStateTest, AnUpgradeWhoseCheckoutDidNotOpenShowsItsAddress)
{
    // A guest who already is a customer of the payment service.
    m_user->guest = true;
    // Already a customer, so no pause is needed before the checkout.
    m_user->stripeId = putCustomer(m_user->userId, m_user->email);
    open();
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    // The browser can be asked but the launch reports failure.
    m_opener->launches = false;
    await(m_state->handleUpgradeSubscription());
    ASSERT_EQ(m_opener->asked.size(), 1);
    ASSERT_EQ(m_dialogs->calls().size(), 1);
    const QString text = m_dialogs->calls()[0].text;
    EXPECT_NE(text, key("upgradeSuccess"));
    EXPECT_TRUE(text.contains(QStringLiteral("could not be opened")));
    EXPECT_TRUE(text.contains(m_opener->asked[0]));
    // The upgrade itself went through: the payment is what is left to do.
    EXPECT_FALSE(storedUser(m_user->userId).guest);
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("restart")});
}

// Stored as guest before opening, since SetUp stored the user as a full member.
TEST_F(AccountScreenStateTest, GuestUpgradeWithoutCustomerGivesUpAfterFiveTries)
{
    m_user->guest = true;
    m_store->set(QStringLiteral("users/") + m_user->userId, m_user->toJson());
    open();
    await(m_state->handleUpgradeSubscription());
    // Five tries with pauses of 5 to 9 seconds, each one second longer, then it gives up.
    EXPECT_EQ(m_pauses->seconds, (std::vector<qint64>{5, 6, 7, 8, 9}));
    EXPECT_EQ(dialogTexts(), QStringList{dialog("errorOperation", "subscriptionNotCreated")});
    EXPECT_TRUE(m_host.navigation.isEmpty());
    EXPECT_TRUE(storedUser(m_user->userId).guest);
}

TEST_F(AccountScreenStateTest, GuestWithASubscriptionIdIsNotUpgradedAgain)
{
    m_user->guest = true;
    // A guest with a subscription id is left alone: no dialog and no pause.
    m_user->subscriptionId = QStringLiteral("sub_x");
    open();
    await(m_state->handleUpgradeSubscription());
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(m_pauses->seconds.empty());
}

TEST_F(AccountScreenStateTest, PlanChangeIsCheckedAgainstTheUsedStorage)
{
    makeMember(QStringLiteral("price_plan3_monthly"));
    // 3.5 GiB is shown as "3.50 GB".
    putCase(QStringLiteral("big"), {m_user->userId}, qint64(3.5 * GiB));
    open();
    EXPECT_EQ(m_state->usedStorageText(), QStringLiteral("3.50 GB"));
    EXPECT_EQ(m_state->form().value(QStringLiteral("products")),
              QStringLiteral("price_plan3_monthly"));

    // The plan already held.
    await(m_state->handleChangeSubscription());
    // Too small: 1 GB for 3.50 GB.
    m_state->selectPlan(QStringLiteral("price_plan1_monthly"));
    await(m_state->handleChangeSubscription());
    settleEvents();
    // Keeping the held plan asks for a new one; 1 GB for 3.50 GB is too small.
    EXPECT_EQ(dialogTexts(), QStringList({dialog("errorOperation", "selectNewSubscription"),
                                          dialog("errorOperation", "tooSmallProduct")}));
    for (const auto &call : m_dialogs->calls())
        EXPECT_EQ(call.icon, DialogIcon::success());
    // The refusals left the subscription's price at the third plan.
    EXPECT_EQ(m_store
                  ->get(QStringLiteral("customers/") + m_user->userId +
                        QStringLiteral("/subscriptions/sub_1"))
                  .data.value(QStringLiteral("price"))
                  .toString(),
              QStringLiteral("price_plan3_monthly"));

    // 5 GB fits.
    m_dialogs->clear();
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    await(m_state->handleChangeSubscription());
    EXPECT_EQ(dialogTexts(), QStringList{dialog("success", "subscriptionUpdated")});
    EXPECT_EQ(storedUser(m_user->userId).productId, QStringLiteral("price_plan2_monthly"));
    EXPECT_EQ(m_store
                  ->get(QStringLiteral("customers/") + m_user->userId +
                        QStringLiteral("/subscriptions/sub_1"))
                  .data.value(QStringLiteral("price"))
                  .toString(),
              QStringLiteral("price_plan2_monthly"));
    // Busy is cleared once the change is done.
    EXPECT_FALSE(m_state->busy());
}

TEST_F(AccountScreenStateTest, RefusedPlanChangeLeavesTheRecord)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    // sub_unknown has no subscription document, so the payment back end refuses the change.
    m_user->subscriptionId = QStringLiteral("sub_unknown");
    open();
    m_state->selectPlan(QStringLiteral("price_plan2_monthly"));
    await(m_state->handleChangeSubscription());
    EXPECT_EQ(dialogTexts(), QStringList{dialog("errorOperation", "subscriptionNotUpdated")});
    EXPECT_EQ(storedUser(m_user->userId).productId, QStringLiteral("price_plan1_monthly"));
}

TEST_F(AccountScreenStateTest, MemberWithoutSubscriptionOnlyTogglesBusy)
{
    // A customer with no subscription id.
    m_user->stripeId = QStringLiteral("cus_x");
    open();
    int changes = 0;
    QObject::connect(m_state.get(), &ScreenState::changed, [&changes] { ++changes; });
    await(m_state->handleChangeSubscription());
    // Two changes: busy is set and cleared, and nothing else happens.
    EXPECT_EQ(changes, 2);
    await(m_state->handleUpdatePaymentInfo());
    await(m_state->handleCancelSubscription());
    // Payment details and cancellation change nothing at all without a subscription.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(m_opener->opened.isEmpty());
}

TEST_F(AccountScreenStateTest, PaymentDetailsOpenThePortal)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    open();
    await(m_state->handleUpdatePaymentInfo());
    settleEvents();
    EXPECT_EQ(dialogTexts(), QStringList{dialog("success", "thankYouForUpdating")});
    ASSERT_EQ(m_opener->opened.size(), 1);

    m_dialogs->clear();
    // No customer document exists for this id, so no portal can be made.
    m_user->stripeId = QStringLiteral("cus_nobody");
    await(m_state->handleUpdatePaymentInfo());
    EXPECT_EQ(dialogTexts(), QStringList{dialog("errorOperation", "paymentInfoNotUpdated")});
}

TEST_F(AccountScreenStateTest, APortalTheBrowserCannotOpenIsShownWithItsAddress)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    open();
    // Once the opener says it cannot launch, once the launch itself fails; either way the address
    // is asked about once and shown in a failure dialog, nothing is opened and busy is cleared.
    for (const bool canLaunch : {false, true}) {
        SCOPED_TRACE(canLaunch ? "the launch fails" : "the opener cannot launch it");
        m_dialogs->clear();
        m_opener->asked.clear();
        m_opener->canLaunch = canLaunch;
        m_opener->launches = false;
        await(m_state->handleUpdatePaymentInfo());
        ASSERT_EQ(m_opener->asked.size(), 1);
        ASSERT_EQ(m_dialogs->calls().size(), 1);
        const RecordingDialogPresenter::Call &shown = m_dialogs->calls()[0];
        EXPECT_EQ(shown.title, key("errorOperation"));
        EXPECT_TRUE(shown.text.contains(QStringLiteral("could not be opened")));
        EXPECT_TRUE(shown.text.contains(m_opener->asked[0]));
        EXPECT_EQ(shown.icon, DialogIcon::failure());
        EXPECT_TRUE(m_opener->opened.isEmpty());
        EXPECT_FALSE(m_state->busy());
    }
}

TEST_F(AccountScreenStateTest, DecliningTheCancellationChangesNothing)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    putCase(QStringLiteral("own"), {m_user->userId}, 10);
    open();
    // A declined confirmation and one dismissed without an answer both stop the cancellation
    // before anything is deleted.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        m_dialogs->answerConfirmation(answer);
        await(m_state->handleCancelSubscription());
    }
    EXPECT_EQ(dialogTexts(), QStringList({key("deleteCasesConfirm"), key("deleteCasesConfirm")}));
    EXPECT_TRUE(exists(QStringLiteral("cases/own")));
    EXPECT_EQ(m_store
                  ->get(QStringLiteral("customers/") + m_user->userId +
                        QStringLiteral("/subscriptions/sub_1"))
                  .data.value(QStringLiteral("status"))
                  .toString(),
              QStringLiteral("active"));
    EXPECT_FALSE(m_state->busy());
}

TEST_F(AccountScreenStateTest, CancellationDeletesOwnedCasesThenSignsOut)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    putCase(QStringLiteral("own1"), {m_user->userId}, 10);
    putCase(QStringLiteral("own2"), {m_user->userId, QStringLiteral("other")}, 10);
    putCase(QStringLiteral("theirs"), {QStringLiteral("other"), m_user->userId}, 10);
    open();
    m_dialogs->answerConfirmation(true);
    await(m_state->handleCancelSubscription());

    // The confirmation comes first; only after it are the cases deleted and the subscription
    // canceled.
    EXPECT_EQ(dialogTexts(),
              QStringList({key("deleteCasesConfirm"), dialog("success", "subscriptionCanceled")}));
    // Cases with the user as first participant go, with their versions; theirs lists the user
    // second and stays.
    EXPECT_FALSE(exists(QStringLiteral("cases/own1")));
    EXPECT_FALSE(exists(QStringLiteral("cases/own2")));
    EXPECT_FALSE(exists(QStringLiteral("versions/own1_v")));
    EXPECT_TRUE(exists(QStringLiteral("cases/theirs")));
    const QVUser stored = storedUser(m_user->userId);
    EXPECT_TRUE(stored.guest);
    // The user becomes a guest with no plan or subscription but keeps its customer id.
    EXPECT_EQ(stored.productId, QStringLiteral("-"));
    EXPECT_EQ(stored.subscriptionId, QStringLiteral("-"));
    EXPECT_EQ(stored.stripeId, QStringLiteral("cus_") + m_user->userId);
    EXPECT_EQ(m_store
                  ->get(QStringLiteral("customers/") + m_user->userId +
                        QStringLiteral("/subscriptions/sub_1"))
                  .data.value(QStringLiteral("status"))
                  .toString(),
              QStringLiteral("canceled"));
    // The user is signed out and the screen restarts at sign-in.
    EXPECT_FALSE(Auth::instance().currentUser());
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("restart")});
    EXPECT_FALSE(m_state->busy());
}

TEST_F(AccountScreenStateTest, ARefusedSignOutAfterTheCancellationStillLeavesThePage)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    putCase(QStringLiteral("own1"), {m_user->userId}, 10);
    open();
    m_dialogs->answerConfirmation(true);
    // The sign-out after the cancellation fails once.
    m_env->faultSwitches().failNext(QStringLiteral("auth/signOut"),
                                    QStringLiteral("internal-error"),
                                    QStringLiteral("The session could not be ended"));
    await(m_state->handleCancelSubscription());

    // Everything before the sign-out still happened, and the screen restarts at sign-in anyway.
    EXPECT_FALSE(exists(QStringLiteral("cases/own1")));
    EXPECT_TRUE(storedUser(m_user->userId).guest);
    EXPECT_EQ(m_host.navigation, QStringList{QStringLiteral("restart")});
    EXPECT_FALSE(m_state->busy());
}

TEST_F(AccountScreenStateTest, RefusedCancellationKeepsEverything)
{
    makeMember(QStringLiteral("price_plan1_monthly"));
    // An unknown subscription makes the payment back end refuse the cancellation.
    m_user->subscriptionId = QStringLiteral("sub_unknown");
    putCase(QStringLiteral("own"), {m_user->userId}, 10);
    open();
    m_dialogs->answerConfirmation(true);
    await(m_state->handleCancelSubscription());
    EXPECT_EQ(dialogTexts(), QStringList({key("deleteCasesConfirm"),
                                          dialog("errorOperation", "subscriptionNotCanceled")}));
    // The refused cancellation keeps the cases, the sign-in and the page.
    EXPECT_TRUE(exists(QStringLiteral("cases/own")));
    EXPECT_TRUE(Auth::instance().currentUser());
    EXPECT_TRUE(m_host.navigation.isEmpty());
}
