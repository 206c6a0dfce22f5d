/*
 * Checks the validation rules of the sign-in, sign-up and guest forms through their FormModel.
 * Each table case sets one field on an otherwise passing form, runs validate and compares that
 * field's error with the expected message; an empty message means the field passes. validate
 * returns the first field in error in form order, and fieldsInError lists every failing field in
 * that order. The cases fix which rules treat blank text as empty and which count length as typed,
 * in UTF-16 code units.
 */
#include "accounts_testsupport.h"

#include <accounts/createguestscreenstate.h>
#include <accounts/formrules.h>
#include <accounts/loginscreenstate.h>
#include <accounts/signupscreenstate.h>

namespace {

// Expected messages; the same text is used for a rule in every form.
const QString required = QStringLiteral("This field cannot be empty.");
const QString email = QStringLiteral("This field requires a valid email address.");
const QString min2 = QStringLiteral("Value must have a length greater than or equal to 2.");
const QString min6 = QStringLiteral("Value must have a length greater than or equal to 6.");
const QString max30 = QStringLiteral("Value must have a length less than or equal to 30.");
const QString mismatch = QStringLiteral("Passwords do not match");

struct FieldCase
{
    QString field;
    QString value;
    QString message; // empty: passes
};

// Builds n copies of c, used to land exactly on or just past the 30-character limit.
QString repeat(int n, QChar c = QLatin1Char('x'))
{
    return QString(n, c);
}

/// A sign-up form in which every field passes.
void fillValidSignUp(FormModel &form)
{
    form.setValue(QStringLiteral("first_name"), QStringLiteral("Ada"));
    form.setValue(QStringLiteral("last_name"), QStringLiteral("Lovelace"));
    form.setValue(QStringLiteral("email"), QStringLiteral("ada@example.com"));
    form.setValue(QStringLiteral("country"), QStringLiteral("UK"));
    form.setValue(QStringLiteral("password"), QStringLiteral("secret1"));
    form.setValue(QStringLiteral("confirm_password"), QStringLiteral("secret1"));
}

class FormRulesTest : public ::testing::Test
{
protected:
    // Creates the test application once, before any test in this suite runs.
    static void SetUpTestSuite() { ensureAppTestApplication(); }
};

} // namespace

TEST_F(FormRulesTest, SignInFieldsShowTheirFirstFailingRule)
{
    // The required rule treats "   " as empty, but the email rule sees the untrimmed text, so a
    // leading or trailing blank fails it. An all-capital address passes here even though
    // EmailSyntax refuses capitals. " 1234 " passes the six-character minimum by its untrimmed
    // length.
    const FieldCase cases[] = {
        {QStringLiteral("email"), QString(), required},
        {QStringLiteral("email"), QStringLiteral("   "), required},
        {QStringLiteral("email"), QStringLiteral(" ada@example.com"), email},
        {QStringLiteral("email"), QStringLiteral("ada@example.com "), email},
        {QStringLiteral("email"), QStringLiteral("ADA@EXAMPLE.COM"), QString()},
        {QStringLiteral("email"), QStringLiteral("ada@example"), email},
        {QStringLiteral("password"), QString(), required},
        {QStringLiteral("password"), QStringLiteral("      "), required},
        {QStringLiteral("password"), QStringLiteral("12345"), min6},
        {QStringLiteral("password"), QStringLiteral("123456"), QString()},
        {QStringLiteral("password"), QStringLiteral(" 1234 "), QString()},
    };
    for (const FieldCase &c : cases) {
        // A fresh state for each case, with both fields first set to passing values, so only
        // c.field can be in error.
        auto state = LoginScreenState::create();
        state->form().setValue(QStringLiteral("email"), QStringLiteral("ok@example.com"));
        state->form().setValue(QStringLiteral("password"), QStringLiteral("secret"));
        state->form().setValue(c.field, c.value);
        state->form().validate();
        EXPECT_EQ(state->form().error(c.field), c.message)
            << c.field.toStdString() << " = '" << c.value.toStdString() << "'";
    }
}

TEST_F(FormRulesTest, EmptySignInFormFailsBothFieldsAndNamesTheEmailFirst)
{
    // An empty form fails both fields, and validate names email because it comes before password;
    // with email fixed, password is named next.
    auto state = LoginScreenState::create();
    EXPECT_EQ(state->form().validate(), QStringLiteral("email"));
    EXPECT_EQ(state->form().error(QStringLiteral("email")), required);
    EXPECT_EQ(state->form().error(QStringLiteral("password")), required);
    state->form().setValue(QStringLiteral("email"), QStringLiteral("ada@example.com"));
    state->form().setValue(QStringLiteral("password"), QStringLiteral("12345"));
    EXPECT_EQ(state->form().validate(), QStringLiteral("password"));
}

TEST_F(FormRulesTest, SignUpFieldsCountLengthsAsTyped)
{
    // Lengths count the text as typed: " A" has length 2 and passes. The emoji is two UTF-16 code
    // units, so 28 x plus the emoji makes 30 and passes, while 29 x plus it makes 31 and fails.
    // Company and telephone accept empty text, and 31 blanks in company pass where 31 x fail. "
    // 1234" fails the minimum with length 5, while " 12345" passes with 6. The confirmation must
    // equal the password exactly, so a trailing blank is a mismatch.
    const FieldCase cases[] = {
        {QStringLiteral("first_name"), QString(), required},
        {QStringLiteral("first_name"), QStringLiteral("  "), required},
        {QStringLiteral("first_name"), QStringLiteral("A"), min2},
        {QStringLiteral("first_name"), QStringLiteral("Al"), QString()},
        {QStringLiteral("first_name"), QStringLiteral(" A"), QString()},
        {QStringLiteral("first_name"), repeat(30), QString()},
        {QStringLiteral("first_name"), repeat(31), max30},
        // One character outside the basic plane counts as two code units.
        {QStringLiteral("first_name"), QStringLiteral("\U0001F600"), QString()},
        {QStringLiteral("first_name"), repeat(28) + QStringLiteral("\U0001F600"), QString()},
        {QStringLiteral("first_name"), repeat(29) + QStringLiteral("\U0001F600"), max30},
        {QStringLiteral("last_name"), QStringLiteral("B"), min2},
        {QStringLiteral("last_name"), repeat(31), max30},
        {QStringLiteral("country"), QString(), required},
        {QStringLiteral("country"), QStringLiteral("U"), min2},
        {QStringLiteral("company"), QString(), QString()},
        {QStringLiteral("company"), QStringLiteral("X"), QString()},
        {QStringLiteral("company"), repeat(30), QString()},
        {QStringLiteral("company"), repeat(31), max30},
        {QStringLiteral("company"), repeat(31, QLatin1Char(' ')), QString()},
        {QStringLiteral("telephone"), repeat(31, QLatin1Char('1')), max30},
        {QStringLiteral("telephone"), QString(), QString()},
        {QStringLiteral("email"), QString(), required},
        {QStringLiteral("email"), QStringLiteral("ada"), email},
        {QStringLiteral("email"), QStringLiteral("Ada@Example.com"), QString()},
        {QStringLiteral("password"), QStringLiteral("12345"), min6},
        {QStringLiteral("password"), QStringLiteral(" 1234"), min6},
        {QStringLiteral("password"), QStringLiteral(" 12345"), QString()},
        {QStringLiteral("confirm_password"), QString(), required},
        {QStringLiteral("confirm_password"), QStringLiteral("secret2"), mismatch},
        {QStringLiteral("confirm_password"), QStringLiteral("secret1 "), mismatch},
    };
    for (const FieldCase &c : cases) {
        // Each case starts from a fully passing sign-up form before the one field is overwritten.
        auto state = SignUpScreenState::create({});
        fillValidSignUp(state->form());
        state->form().setValue(c.field, c.value);
        state->form().validate();
        EXPECT_EQ(state->form().error(c.field), c.message)
            << c.field.toStdString() << " = '" << c.value.toStdString() << "'";
    }
}

TEST_F(FormRulesTest, ConfirmationComparesWithThePasswordAsTyped)
{
    // The password keeps its blanks in the comparison: " secret1 " passes its own rules but does
    // not match "secret1".
    auto state = SignUpScreenState::create({});
    fillValidSignUp(state->form());
    state->form().setValue(QStringLiteral("password"), QStringLiteral(" secret1 "));
    state->form().setValue(QStringLiteral("confirm_password"), QStringLiteral("secret1"));
    state->form().validate();
    EXPECT_EQ(state->form().error(QStringLiteral("password")), QString());
    EXPECT_EQ(state->form().error(QStringLiteral("confirm_password")), mismatch);
}

TEST_F(FormRulesTest, FirstFieldInErrorFollowsTheFormOrder)
{
    // Three fields fail. company comes before country in form order, so validate names it first
    // although it was set last.
    auto state = SignUpScreenState::create({});
    fillValidSignUp(state->form());
    state->form().setValue(QStringLiteral("country"), QString());
    state->form().setValue(QStringLiteral("confirm_password"), QStringLiteral("other"));
    state->form().setValue(QStringLiteral("company"), repeat(31));
    EXPECT_EQ(state->form().validate(), QStringLiteral("company"));
    EXPECT_EQ(state->form().fieldsInError(),
              QStringList({QStringLiteral("company"), QStringLiteral("country"),
                           QStringLiteral("confirm_password")}));
}

TEST_F(FormRulesTest, GuestFormHasNoEmailRuleAndTheSameOtherRules)
{
    // The guest state receives its address when created. Its form has no email rule, so a
    // malformed email value adds no error.
    auto state = CreateGuestScreenState::create(QStringLiteral("guest@example.com"));
    FormModel &form = state->form();
    form.setValue(QStringLiteral("first_name"), QStringLiteral("G"));
    form.setValue(QStringLiteral("last_name"), QStringLiteral("Guest"));
    form.setValue(QStringLiteral("password"), QStringLiteral("secret1"));
    form.setValue(QStringLiteral("confirm_password"), QStringLiteral("secret1"));
    form.setValue(QStringLiteral("email"), QStringLiteral("not an address"));
    // first_name fails the two-character minimum and country is unset, so it fails required. Last
    // name and both passwords pass, and email is absent from the list.
    EXPECT_EQ(form.validate(), QStringLiteral("first_name"));
    EXPECT_EQ(form.fieldsInError(),
              QStringList({QStringLiteral("first_name"), QStringLiteral("country")}));
    EXPECT_EQ(form.error(QStringLiteral("first_name")), min2);
    EXPECT_EQ(form.error(QStringLiteral("country")), required);
}
