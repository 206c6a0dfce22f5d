#include "services_fixture.h"

#include <db_services/searchtext.h>

using qv::Value;
using qv::ValueMap;

namespace {

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

QStringList split(const char *s)
{
    return text(s).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

TEST(ServicesSearchText, WordsAndUnicodeLowerCase)
{
    EXPECT_EQ(SearchText::words(QString()), QStringList{QString()});
    EXPECT_EQ(SearchText::words(text("Tax  XLSX")),
              (QStringList{text("tax"), QString(), text("xlsx")}));
    const struct
    {
        const char *input;
        const char *lower;
    } cases[] = {
        {"ÉCOLE", "école"},
        {"İstanbul", "i\xcc\x87stanbul"}, // full mapping: i and a combining dot
        {"ΟΔΟΣ", "οδος"},                 // a sigma that ends a word
        {"ΣΑΣ ΣΑΣ.", "σας σας."},
        {"Σ", "σ"}, // alone: no word to end
        {"ΣΑ", "σα"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchText::lower(text(c.input)), text(c.lower)) << c.input;
}

class SearchServices : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        const QString me = text("me");
        putUser(me, text("Mia"), text("Self"));
        putUser(text("p"), text("Paula"), text("Smith"));
        putCase(text("c1"), {me, text("p")}, true, split("Tax,return"));
        putCase(text("c2"), {me}, true, split("Budget"));
        putVersion(text("v2"), text("c2"), false, {me}, split("Ada,King"));
        putDocument(text("d2"), text("c2"), text("v2"), 1, 10, text("plan"), text("XLSX"));
        putCase(text("c3"), {me, text("p")}, true, split("Misc"));
        putVersionUser(text("r3"), text("c3"), text("v3"), text("p"), 3);
        putCase(text("c4"), {me}, false, split("Tax"));
        putCase(text("c5"), {me}, true, {text("a"), QString(), text("b")});
        putCase(text("c6"), {me}, true, split("Six"));
        putVersionUser(text("r6"), text("c6"), text("v6"), text("deleted"), 1);
        putVersionUser(text("r7"), text("c6"), text("v6"), me, 1);
        putCase(text("c7"), {me}, true, split("ÉCOLE"));
        // A Kelvin sign, and a capital I with a dot that lower-cases to two letters.
        putCase(text("c8"), {me}, true, split("\u212A,İstanbul"));
        putCase(text("other"), {text("p")}, true, split("Tax"));
    }

    QStringList search(const char *words, bool open = true)
    {
        QStringList ids;
        const auto found = await(services().userSearchQuery(text("me"), open, text(words)));
        for (const QVCase &c : found)
            ids.append(c.caseId);
        return ids;
    }
};

TEST_F(SearchServices, WordRuleAndResultOrder)
{
    const struct
    {
        const char *text;
        bool open;
        const char *expected;
    } cases[] = {
        {"tax", true, "c1"},         // case keyword, active cases only
        {"tax", false, "c4"},        // archived while the list shows them
        {"Tax xlsx", true, "c1,c2"}, // word order decides the result order
        {"xlsx tax", true, "c2,c1"},
        {"ta", true, ""},                     // no part of a word
        {"plan", true, "c2"},                 // document name
        {"SMITH", true, "c3"},                // a removed recipient's last name
        {"ada", true, "c2"},                  // a version author's name
        {"self", true, ""},                   // never through the user's own records
        {"budget plan smith", true, "c2,c3"}, // a case is listed once
        {"", true, "c5"},                     // the empty word meets an empty keyword
        {"école", true, "c7"},
        {"k", true, "c8"},
        {"i\xcc\x87stanbul", true, "c8"},
        {"istanbul", true, ""},
        {"nothing here", true, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(search(c.text, c.open), split(c.expected)) << '"' << c.text << '"';
    // The version-user record whose user document is gone matched nothing and ended nothing.
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(SearchServices, AMalformedCandidateEndsTheSearch)
{
    ValueMap broken = stored(text("cases/c2"));
    broken.remove(text("name"));
    put(text("cases/c2"), broken);
    EXPECT_TRUE(search("tax").isEmpty());
    const QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 3);
    EXPECT_EQ(transcript[0], text("setUserIdentifier(me)"));
    EXPECT_EQ(transcript[1], text("setCustomKey(inputText|tax)"));
    EXPECT_TRUE(transcript[2].startsWith(text("log(userSearchQuery failed with Error: ")));
    EXPECT_TRUE(transcript[2].endsWith(text(", at DBServices::userSearchQuery)")));
}

TEST_F(SearchServices, AMalformedRecordOfACandidateEndsTheSearch)
{
    // Each breaks a field that no search rule looks at.
    const struct
    {
        const char *path;
        const char *key;
    } cases[] = {
        {"versions/v2", "published"},
        {"versiondocuments/d2", "size"},
        {"versionusers/r3", "received"},
    };
    for (const auto &c : cases) {
        const ValueMap intact = stored(text(c.path));
        ValueMap broken = intact;
        broken.insert(text(c.key), text("broken"));
        put(text(c.path), broken);
        clearReports();
        EXPECT_TRUE(search("tax").isEmpty()) << c.path;
        const QStringList lines = reportLines();
        ASSERT_EQ(lines.size(), 1) << c.path;
        EXPECT_TRUE(lines[0].startsWith(text("userSearchQuery failed with Error: ")) &&
                    lines[0].contains(text(c.key)))
            << lines[0].toStdString();
        put(text(c.path), intact);
    }
}

TEST_F(SearchServices, AMalformedUserDocumentEndsTheSearch)
{
    // Paula's document can be read but lacks a field: unlike a missing one it is no person
    // who merely matches nothing.
    ValueMap broken = stored(text("users/p"));
    broken.remove(text("lastName"));
    put(text("users/p"), broken);
    EXPECT_TRUE(search("smith").isEmpty());
    EXPECT_TRUE(search("tax").isEmpty()) << "the case keyword found first goes too";
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(text("userSearchQuery failed with Error: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(text("lastName"))) << lines[0].toStdString();
}

TEST_F(SearchServices, AFailedUserReadIsReportedAtEveryRecordThatNeedsIt)
{
    // Paula's records on two cases; her document cannot be read at the first attempt only.
    putVersionUser(text("r1"), text("c6"), text("v6"), text("p"), 1);
    store().failNext(qv::backend::Operation::Get, text("users/p"), text("unavailable"));
    EXPECT_EQ(search("smith"), split("c6"));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(text("findOneById failed with"))) << lines[0].toStdString();

    // Read once per search: failing every time, each record and word reports again.
    clearReports();
    store().failAll(qv::backend::Operation::Get, text("users/p"), text("unavailable"));
    EXPECT_TRUE(search("smith paula").isEmpty());
    EXPECT_EQ(reportLines().size(), 4);
}

TEST_F(SearchServices, ACaseWhoseIdFieldNamesAnotherDocumentIsReadUnderThatId)
{
    ValueMap alias = stored(text("cases/c2"));
    alias.insert(text("caseId"), text("c4"));
    alias.insert(text("keywords"), qv::Value(split("Alias")));
    put(text("cases/alias"), alias);
    // Listed as the case stored under the id it names (an archived one here), as the search
    // always did.
    const auto found = await(services().userSearchQuery(text("me"), true, text("alias")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].keywords, split("Tax"));
    EXPECT_FALSE(found[0].open);
}
