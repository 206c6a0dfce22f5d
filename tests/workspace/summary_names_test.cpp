/*
 * Unit tests for the naming and text helpers behind summaries. They cover table-driven folder-name
 * sanitising, version folder names beside the published text, document entry names and status
 * words, the splitting of entry path parts, and how the archive renames duplicate entries.
 */
#include <QDateTime>
#include <db_schema/qvversion.h>
#include <gtest/gtest.h>
#include <workspace/summary/summaryarchive.h>
#include <workspace/summary/summarynames.h>
#include <workspace/summary/summarytexts.h>

namespace {

struct SanitizeCase
{
    // Both strings are UTF-8 and are converted with QString::fromUtf8 when the test runs.
    const char *input;
    const char *expected;
};

class SummarySanitizeTest : public ::testing::TestWithParam<SanitizeCase>
{};

TEST_P(SummarySanitizeTest, ReplacesReservedCharactersAndTrims)
{
    EXPECT_EQ(SummaryNames::sanitizeFolderName(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Each reserved character becomes one '-', so nine reserved characters give nine dashes.
// Whitespace, including tab and newline, is trimmed only at the ends, while inner spaces stay.
// Non-ASCII letters and other punctuation such as #, ( and & pass through, and an empty name stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Names, SummarySanitizeTest,
    ::testing::Values(SanitizeCase{"a<b>c:d\"e/f\\g|h?i*j", "a-b-c-d-e-f-g-h-i-j"},
                      SanitizeCase{"<>:\"/\\|?*", "---------"},
                      SanitizeCase{"  Harbour contract \t\n", "Harbour contract"},
                      SanitizeCase{" Lease: 2024 ", "Lease- 2024"},
                      SanitizeCase{"Übergabe #3 (final) & más", "Übergabe #3 (final) & más"},
                      SanitizeCase{"", ""}));

TEST(SummaryNamesTest, VersionFolderNameHasNoReservedCharacterLeft)
{
    QVVersion version;
    version.name = QStringLiteral(" Ann/Lee ");
    version.published =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime));
    // The folder name joins the number, the trimmed and sanitised name and a published stamp. The
    // stamp's ':' and '/' have also become '-', unlike the displayed text checked next.
    EXPECT_EQ(SummaryNames::versionFolderName(3, version),
              QStringLiteral("3 - Ann-Lee - Published on- 05-03-2024 at 14-07-09"));
    EXPECT_EQ(SummaryTexts::publishedText(version.published),
              QStringLiteral("05/03/2024 at 14:07:09"));
}

TEST(SummaryNamesTest, DocumentNamesAndStatusTexts)
{
    // The extension is appended after the whole name, so the inner dot in "plan.v2" is kept. An
    // extension of "-" gives the bare name.
    EXPECT_EQ(SummaryNames::documentEntryName(QStringLiteral("plan.v2"), QStringLiteral("pdf")),
              QStringLiteral("plan.v2.pdf"));
    EXPECT_EQ(SummaryNames::documentEntryName(QStringLiteral("README"), QStringLiteral("-")),
              QStringLiteral("README"));
    // Only 1, 2 and 3 have their own words; 4 and any other value, such as 0 or 17, read
    // "Unchanged".
    const QList<std::pair<qint64, QString>> statuses{
        {1, QStringLiteral("Added")},     {2, QStringLiteral("Updated")},
        {3, QStringLiteral("Deleted")},   {4, QStringLiteral("Unchanged")},
        {0, QStringLiteral("Unchanged")}, {17, QStringLiteral("Unchanged")}};
    for (const auto &[status, text] : statuses)
        EXPECT_EQ(SummaryTexts::statusText(status), text) << status;
}

TEST(SummaryNamesTest, EntryPartsCannotClimbOrAddLevels)
{
    // Parts are joined with '/'. A slash or backslash inside a part becomes '-', so "../../evil"
    // stays one level. A part that is exactly ".." becomes "--" and an empty part becomes "-",
    // while names that merely start with dots are kept.
    EXPECT_EQ(SummaryNames::entryPath(
                  {QStringLiteral("Case"), QStringLiteral("1 - v"), QStringLiteral("a.pdf")}),
              QStringLiteral("Case/1 - v/a.pdf"));
    EXPECT_EQ(SummaryNames::entryPath({QStringLiteral("Case"), QStringLiteral("../../evil"),
                                       QStringLiteral("..\\x.exe")}),
              QStringLiteral("Case/..-..-evil/..-x.exe"));
    EXPECT_EQ(SummaryNames::entryPath({QStringLiteral(".."), QStringLiteral("..pdf")}),
              QStringLiteral("--/..pdf"));
    EXPECT_EQ(SummaryNames::entryPath({QString(), QStringLiteral(".pdf")}),
              QStringLiteral("-/.pdf"));
}

// A repeated path gets " (n)" before its last extension, counting from 2. A name with no extension
// gets the suffix at its end, and the dot in the folder "1.x" is not taken as an extension.
TEST(SummaryArchiveTest, TakenNamesGetANumberBeforeTheExtension)
{
    SummaryArchive archive;
    archive.add(QStringLiteral("C/1 - v/a.pdf"), "one");
    archive.add(QStringLiteral("C/1 - v/a.pdf"), "two");
    archive.add(QStringLiteral("C/1 - v/a.pdf"), "three");
    archive.add(QStringLiteral("C/1.x/README"), "four");
    archive.add(QStringLiteral("C/1.x/README"), "five");
    EXPECT_EQ(archive.entryNames(),
              QStringList({QStringLiteral("C/1 - v/a.pdf"), QStringLiteral("C/1 - v/a (2).pdf"),
                           QStringLiteral("C/1 - v/a (3).pdf"), QStringLiteral("C/1.x/README"),
                           QStringLiteral("C/1.x/README (2)")}));
}

} // namespace
