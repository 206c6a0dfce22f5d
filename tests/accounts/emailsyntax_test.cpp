/*
 * Checks EmailSyntax::isValid against a table of texts, each with the verdict it must get and a
 * reason printed on a mismatch. The rows cover atoms joined by dots, the accepted ranges of wide
 * characters probed at their edges, and quoted local parts with escapes and folded white space.
 * They also cover the domain rules, including that the last label may neither start nor end with a
 * digit. Two more tests check that an embedded NUL is refused and that a long text failing only at
 * its end is still rejected.
 */
#include <accounts/emailsyntax.h>
#include <gtest/gtest.h>

namespace {

// One table row: the UTF-16 text, whether it must be accepted, and the reason shown when the check
// disagrees.
struct Case
{
    const char16_t *text;
    bool valid;
    const char *why;
};

const Case cases[] = {
    {u"ada@example.com", true, "plain address"},
    {u"a@b.c", true, "one-character labels"},
    {u"first.last@example.org", true, "atoms joined by a dot"},
    {u"!#$%&'*+-/=?^_`{|}~@example.com", true, "every special atom character"},
    {u"\u00e9l\u00e8ve@\u00e9cole.fr", true, "first wide range in local part and domain"},
    {u"\ud7ff@x.y", true, "upper end of the first range"},
    {u"\uf900\ufdcf\ufdf0\uffef@x.y", true, "edges of the second and third ranges"},
    {u"\ufdd0@x.y", false, "gap between the second and third ranges"},
    {u"\uf8ff@x.y", false, "private use before the second range"},
    {u"\ufff0@x.y", false, "above the third range"},
    {u"\U0001F600@x.y", false, "outside the basic plane (surrogates)"},
    {u"a..b@x.y", false, "two dots in a row"},
    {u".a@x.y", false, "leading dot"},
    {u"a.@x.y", false, "trailing dot"},
    {u" ada@x.y", false, "leading blank"},
    {u"ada@x.y ", false, "trailing blank"},
    {u"Ada@x.y", false, "capital letter (the forms lower-case first)"},
    {u"\"a b\"@x.y", true, "quoted string with a blank"},
    {u"\"\"@x.y", true, "empty quoted string"},
    {u"\"a@b\"@x.y", true, "at sign inside quotes"},
    {u"\"a\\\"b\"@x.y", true, "escaped quote"},
    {u"\"a\\\\b\"@x.y", true, "escaped backslash"},
    {u"\"a\\\rb\"@x.y", true, "escaped carriage return"},
    {u"\"a\\\nb\"@x.y", false, "escaped line feed is not a quoted pair"},
    {u"\"a\tb\"@x.y", true, "tab as folding white space"},
    {u"\"a \r\n b\"@x.y", true, "folded line"},
    {u"\"a\r\n b\"@x.y", true, "folded line without blanks before"},
    {u"\"a\r\nb\"@x.y", false, "line break not followed by a blank"},
    {u"\"a \r\n \r\n b\"@x.y", false, "two folds in a row"},
    {u"\"a \"@x.y", true, "folding white space before the closing quote"},
    {u"\"\x01\x08\x0b\x0c\x0e\x1f\x7f\"@x.y", true, "control characters allowed unquoted"},
    {u"\"\x09\"@x.y", true, "tab alone is folding white space"},
    {u"\"a\\\"@x.y", false, "escaped closing quote leaves it open"},
    {u"\"a\"b@x.y", false, "text after the quoted string"},
    {u"a\"b\"@x.y", false, "quote inside an atom"},
    {u"a@b", false, "a single label"},
    {u"a@b.", false, "ends in a dot"},
    {u"a@.b", false, "starts with a dot"},
    {u"a@b..c", false, "empty label"},
    {u"a@b.c1", false, "last label ends in a digit"},
    {u"a@b.1c", false, "last label starts with a digit"},
    {u"a@1.c", true, "digit label before a dot"},
    {u"a@b-.c", false, "label ends in a hyphen"},
    {u"a@-b.c", false, "label starts with a hyphen"},
    {u"a@b-c.d_e~f", true, "hyphen, underscore, tilde inside labels"},
    {u"a@b.c.d.e", true, "several labels"},
    {u"a@b.-c.d", true, "a label may hold a dot between its edge characters"},
    {u"a@x.y@z", false, "second at sign"},
    {u"@x.y", false, "no local part"},
    {u"a@", false, "no domain"},
    {u"", false, "empty"},
    {u"a@b.c_", false, "last label ends in underscore"},
    {u"a@\u00e9.\u00e9", true, "wide characters as label edges"},
};

} // namespace

TEST(EmailSyntax, AcceptsExactlyTheAddressForm)
{
    for (const Case &c : cases) {
        // fromUtf16 with no length reads up to the terminating zero, so a row cannot hold an inner
        // NUL; the next test builds that text by hand.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(EmailSyntax::isValid(text), c.valid) << c.why;
    }
}

TEST(EmailSyntax, NulInsideTheTextIsRefused)
{
    // The NUL is placed inside a quoted local part, where other control characters such as \x01
    // and \x7f are accepted.
    const QString text = QStringLiteral("\"a") + QChar(u'\0') + QStringLiteral("\"@x.y");
    EXPECT_FALSE(EmailSyntax::isValid(text));
}

TEST(EmailSyntax, LongNearMissesStayFast)
{
    // A domain of many dotted labels that fails only at its end must not explode.
    QString text = QStringLiteral("a@");
    // Builds a domain of 20000 one-letter labels followed by "1", 40001 characters in all, so the
    // last-label digit rule fails only at the very end of the text.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("a.");
    text += QLatin1Char('1');
    EXPECT_FALSE(EmailSyntax::isValid(text));
}
