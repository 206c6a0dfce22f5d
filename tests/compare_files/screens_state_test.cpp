/*
 * Checks the comparison computations behind the text, CSV, Word and workbook screens without any
 * widgets. Each helper writes the two versions into a temporary folder, builds a request through
 * the fixture and calls the screen state's static compare with the fixed texts. The tests then
 * match the returned outcome's spans, heading or error. Cases run in tables under SCOPED_TRACE so
 * that a failing row is named. The suite fixes the time zone once before any test, because the
 * heading shows dates in local time.
 */
#include "screens_fixture.h"

#include <QFileInfo>
#include <compare_files/screens/csvcomparescreenstate.h>
#include <compare_files/screens/doccomparescreenstate.h>
#include <compare_files/screens/excelcomparescreenstate.h>
#include <compare_files/screens/txtcomparescreenstate.h>
#include <gtest/gtest.h>
#include <time.h>

using namespace screens_test;

namespace {

using Style = ComparisonSpan::Style;

// Shortens the expected values. The text is read as UTF-8, so non-ASCII literals in the tables
// become the same characters the comparison reads from the UTF-8 files.
ComparisonSpan span(Style style, const char *text)
{
    return {style, QString::fromUtf8(text)};
}

// When the comparison did not finish as Ready, this records a failure with the outcome's error and
// returns no spans instead of reading a view that is not there. The caller's comparison then fails
// as well, and the table goes on with its next case.
ComparisonSpans spansOf(const ComparisonOutcome &outcome)
{
    EXPECT_EQ(outcome.kind(), ComparisonOutcome::Kind::Ready) << outcome.error().toStdString();
    return outcome.kind() == ComparisonOutcome::Kind::Ready ? outcome.view().spans
                                                            : ComparisonSpans();
}

class ScreenStateTest : public ::testing::Test
{
protected:
    // Runs once before the suite's tests. The zone must be set through TZ and then tzset called so
    // that the C library rereads it; otherwise local time stays the host's. With Europe/Berlin,
    // the fixture's 12:05 UTC on 1 March shows as 13:05 (UTC+1), and 08:30 UTC on 15 July shows as
    // 10:30 (summer time, UTC+2).
    static void SetUpTestSuite()
    {
        // Dates are shown in local time; fix the zone so that the heading is known.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // Each helper writes the two versions under fixed names in the test's own folder, so a second
    // call in one test overwrites the first files. The request's extension gives the name
    // report.<extension> used in the heading and the notices.
    ComparisonOutcome compareTexts(const QByteArray &older, const QByteArray &newer)
    {
        const DocComparisonInfo info =
            requestFor(QStringLiteral("txt"), m_files.write(QStringLiteral("old.txt"), older),
                       m_files.write(QStringLiteral("new.txt"), newer));
        return TxtCompareScreenState::compare(info, fixedTexts());
    }

    ComparisonOutcome compareCsv(const QByteArray &older, const QByteArray &newer)
    {
        const DocComparisonInfo info =
            requestFor(QStringLiteral("csv"), m_files.write(QStringLiteral("old.csv"), older),
                       m_files.write(QStringLiteral("new.csv"), newer));
        return CSVCompareScreenState::compare(info, fixedTexts());
    }

    ComparisonOutcome compareWorkbooks(const Sheets &older, const Sheets &newer)
    {
        const DocComparisonInfo info = requestFor(
            QStringLiteral("xlsx"), m_files.write(QStringLiteral("old.xlsx"), xlsx(older)),
            m_files.write(QStringLiteral("new.xlsx"), xlsx(newer)));
        return ExcelCompareScreenState::compare(info, fixedTexts());
    }

    // Owns the temporary folder. It lives as long as the fixture object, so each test gets a fresh
    // folder that is removed with it.
    Files m_files;
};

// Edited runs end with one added blank, while equal runs keep the text as it was: "cat" is deleted
// as "cat ", but the following equal run is " sat." with its own space. Both texts empty gives no
// spans at all, and one empty side gives a single insert or delete of the whole other text.
TEST_F(ScreenStateTest, TextSpansCarryTheirStyleAndABlankAfterEachEdit)
{
    struct Case
    {
        const char *name;
        QByteArray older;
        QByteArray newer;
        ComparisonSpans expected;
    };
    // In the "not ASCII" case the change is found inside a word, at the one character that
    // differs. The character from outside the Basic Multilingual Plane is deleted and inserted
    // whole, each with the trailing blank.
    const QList<Case> cases = {
        {"identical",
         "Same words.\nSecond line.",
         "Same words.\nSecond line.",
         {span(Style::Equal, "Same words.\nSecond line.")}},
        {"empty older", "", "Brand new text", {span(Style::Insert, "Brand new text ")}},
        {"empty newer", "Old text", "", {span(Style::Delete, "Old text ")}},
        {"both empty", "", "", {}},
        {"word changed",
         "The cat sat.",
         "The dog sat.",
         {span(Style::Equal, "The "), span(Style::Delete, "cat "), span(Style::Insert, "dog "),
          span(Style::Equal, " sat.")}},
        {"not ASCII",
         "Grüße aus Köln",
         "Grüße aus Küln",
         {span(Style::Equal, "Grüße aus K"), span(Style::Delete, "ö "), span(Style::Insert, "ü "),
          span(Style::Equal, "ln")}},
        {"outside the Basic Multilingual Plane",
         "\xF0\x9F\x98\x80",
         "\xF0\x9F\x98\x81",
         {span(Style::Delete, "\xF0\x9F\x98\x80 "), span(Style::Insert, "\xF0\x9F\x98\x81 ")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spansOf(compareTexts(c.older, c.newer)), c.expected);
    }
}

// The heading starts with a line break, names report.txt from the request and shows both dates in
// Berlin local time as set up for the suite. The second check formats the same old date through a
// German locale and expects the month name "März", while the rest of the pattern stays as in the
// fixed texts.
TEST_F(ScreenStateTest, HeadingNamesTheDocumentAndBothDatesInLocalTime)
{
    const ComparisonOutcome outcome = compareTexts("a", "b");
    ASSERT_EQ(outcome.kind(), ComparisonOutcome::Kind::Ready);
    EXPECT_EQ(outcome.view().heading, QStringLiteral("\nComparison of report.txt published on\n"
                                                     "Older version: 1 March 2026, 13:05\n"
                                                     "Newer version: 15 July 2026, 10:30"));

    ComparisonTexts german = fixedTexts();
    german.dateLocale = QLocale(QLocale::German, QLocale::Germany);
    EXPECT_EQ(german.date(requestFor(QStringLiteral("txt"), {}, {}).oldVersion.published),
              QStringLiteral("1 März 2026, 13:05"));
}

// Each case must fail, and its error must name the file at fault by file name only. When both
// files are missing, the error names the newer one, which shows that the newer file is read first.
// A file whose bytes are not valid UTF-8 must also end as Failed.
TEST_F(ScreenStateTest, UnreadableFilesEndWithAnError)
{
    const QString good = m_files.write(QStringLiteral("good.txt"), "text");
    const QString bad = m_files.write(QStringLiteral("bad.txt"), "caf\xC3 broken \xFF");
    const QString goneOld = m_files.missing(QStringLiteral("gone-old.txt"));
    const QString goneNew = m_files.missing(QStringLiteral("gone-new.txt"));
    struct Case
    {
        const char *name;
        QString older;
        QString newer;
        QString named; // the file the error is about
    };
    const QList<Case> cases = {
        {"older missing", goneOld, good, goneOld},
        {"newer missing, read first", goneOld, goneNew, goneNew},
        {"not UTF-8", bad, good, bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ComparisonOutcome outcome = TxtCompareScreenState::compare(
            requestFor(QStringLiteral("txt"), c.older, c.newer), fixedTexts());
        ASSERT_EQ(outcome.kind(), ComparisonOutcome::Kind::Failed);
        EXPECT_TRUE(outcome.error().contains(QFileInfo(c.named).fileName()))
            << outcome.error().toStdString();
    }
}

// Each row is shown after a line break, with every cell followed by a tab, so a single changed
// cell becomes one delete and one insert between tabs. Unquoted numbers are written in number
// form, 1.50 as 1.5 and 007 as 7, so 1.50 and 1.5 compare equal; the quoted "007" stays text. The
// empty last field of the added row shows as two tabs.
TEST_F(ScreenStateTest, CsvCellsAreComparedBetweenTheirTabs)
{
    const QByteArray older = "name,amount\r\nrent,1.50\r\nfood,007\r\n";
    // A changed cell.
    EXPECT_EQ(spansOf(compareCsv(older, "name,amount\r\nrent,1.50\r\nfood,9\r\n")),
              (ComparisonSpans{span(Style::Equal, "\nname\tamount\t\nrent\t1.5\t\nfood\t"),
                               span(Style::Delete, "7 "), span(Style::Insert, "9 "),
                               span(Style::Equal, "\t")}));
    // A row added at the end, with a field without value.
    EXPECT_EQ(spansOf(compareCsv(older, older + "tax,\r\n")),
              (ComparisonSpans{span(Style::Equal, "\nname\tamount\t\nrent\t1.5\t\nfood\t7\t"),
                               span(Style::Insert, "\ntax\t\t\t ")}));
    // Quoted fields stay text; numbers show in their own form on both sides.
    EXPECT_EQ(spansOf(compareCsv("\"007\",1.50\r\n", "\"007\",1.5\r\n")),
              ComparisonSpans{span(Style::Equal, "\n007\t1.5\t")});
}

// DocCompareScreenState::compare takes the two file paths separately from the request. The request
// here points at files that do not exist, so a Ready outcome proves that only the given paths are
// read. Paragraphs are joined with line breaks, and the spans start without a leading break. A
// damaged file must end as Failed with a non-empty error.
TEST_F(ScreenStateTest, DocxTextIsComparedFromTheFilesGiven)
{
    const QString older =
        m_files.write(QStringLiteral("old.docx"),
                      docx({QStringLiteral("First line"), QStringLiteral("Second line")}));
    const QString newer =
        m_files.write(QStringLiteral("new.docx"),
                      docx({QStringLiteral("First line"), QStringLiteral("Second row")}));
    // The request's own files are not the ones read.
    const DocComparisonInfo info =
        requestFor(QStringLiteral("docx"), m_files.missing(QStringLiteral("x")),
                   m_files.missing(QStringLiteral("y")));
    EXPECT_EQ(spansOf(DocCompareScreenState::compare(info, older, newer, fixedTexts())),
              (ComparisonSpans{span(Style::Equal, "First line\nSecond "),
                               span(Style::Delete, "line "), span(Style::Insert, "row ")}));

    const QString damaged = m_files.write(QStringLiteral("damaged.docx"), "PK\x03\x04 nothing");
    const ComparisonOutcome failed =
        DocCompareScreenState::compare(info, damaged, newer, fixedTexts());
    EXPECT_EQ(failed.kind(), ComparisonOutcome::Kind::Failed);
    EXPECT_FALSE(failed.error().isEmpty());
}

// The output starts with a sheet count span and then compares the sheets of the older workbook,
// each under a "Sheet:" heading. Short rows get two tabs for each missing cell up to the three
// cells of the widest row: rent has one cell missing, giving 1200 followed by three tabs, and the
// empty row gives six tabs. Numbers are shown in number form, 310.50 as 310.5.
TEST_F(ScreenStateTest, WorkbooksAreComparedSheetBySheet)
{
    const SheetRows budget = {
        {QStringLiteral("item"), QStringLiteral("cost"), QStringLiteral("note")},
        {QStringLiteral("rent"), QStringLiteral("1200")},
        {},
        {QStringLiteral("food"), QStringLiteral("310.50"), QStringLiteral("weekly")}};
    const SheetRows plan = {{QStringLiteral("step")}, {QStringLiteral("done")}};
    // Short rows end in pairs of tabs; a row without cells is a line of pairs of tabs.
    const char *budgetText = "\n\nSheet: Budget\n\n"
                             "\nitem\tcost\tnote\t"
                             "\nrent\t1200\t\t\t"
                             "\n\t\t\t\t\t\t"
                             "\nfood\t310.5\tweekly\t";

    struct Case
    {
        const char *name;
        Sheets older;
        Sheets newer;
        ComparisonSpans expected;
    };
    // A copy of Plan whose second row differs, so a compared Plan sheet would show "done" deleted
    // and "open" inserted.
    SheetRows changedPlan = plan;
    changedPlan[1][0] = QStringLiteral("open");
    // When the newer workbook has more sheets, only the notice is given and no sheet is compared,
    // even though Plan changed. A sheet of the older workbook that is absent by name from the
    // newer one gets a notice naming report.xlsx and is skipped, while the rest is compared. A
    // renamed sheet counts as missing, so none of its rows are shown.
    const QList<Case> cases = {
        {"same sheets and contents",
         {{QStringLiteral("Budget"), budget}, {QStringLiteral("Plan"), plan}},
         {{QStringLiteral("Budget"), budget}, {QStringLiteral("Plan"), plan}},
         {span(Style::SheetCount, "2 old sheets, 2 new sheets\n"), span(Style::Equal, budgetText),
          span(Style::Equal, "\n\nSheet: Plan\n\n\nstep\t\ndone\t")}},
        {"one sheet more in the newer workbook",
         {{QStringLiteral("Plan"), plan}},
         {{QStringLiteral("Plan"), changedPlan}, {QStringLiteral("Budget"), budget}},
         {span(Style::SheetCount, "1 old sheets, 2 new sheets\n"),
          span(Style::Notice, "\nMore sheets.\n")}},
        {"sheets missing by name",
         {{QStringLiteral("Budget"), budget}, {QStringLiteral("Plan"), plan}},
         {{QStringLiteral("Plan"), changedPlan}},
         {span(Style::SheetCount, "2 old sheets, 1 new sheets\n"),
          span(Style::Notice, "\n\n 'Budget' is missing in 'report.xlsx'. No comparison.\n"),
          span(Style::Equal, "\n\nSheet: Plan\n\n\nstep\t\n"), span(Style::Delete, "done "),
          span(Style::Insert, "open "), span(Style::Equal, "\t")}},
        {"renamed sheet is not shown",
         {{QStringLiteral("Plan"), plan}},
         {{QStringLiteral("Plan 2"), plan}},
         {span(Style::SheetCount, "1 old sheets, 1 new sheets\n"),
          span(Style::Notice, "\n\n 'Plan' is missing in 'report.xlsx'. No comparison.\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spansOf(compareWorkbooks(c.older, c.newer)), c.expected);
    }
}

// Each damaged file stands as the older side against a good workbook: text that is no ZIP archive,
// a workbook without sheets and a file that does not exist must all end as Failed with some error
// text.
TEST_F(ScreenStateTest, DamagedWorkbooksEndWithAnError)
{
    const QString good = m_files.write(QStringLiteral("good.xlsx"),
                                       xlsx({{QStringLiteral("S"), {{QStringLiteral("a")}}}}));
    const QList<std::pair<const char *, QString>> cases = {
        {"not a ZIP", m_files.write(QStringLiteral("text.xlsx"), "just text")},
        {"no sheet", m_files.write(QStringLiteral("empty.xlsx"), xlsx({}))},
        {"missing", m_files.missing(QStringLiteral("gone.xlsx"))},
    };
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        const ComparisonOutcome outcome = ExcelCompareScreenState::compare(
            requestFor(QStringLiteral("xlsx"), path, good), fixedTexts());
        EXPECT_EQ(outcome.kind(), ComparisonOutcome::Kind::Failed);
        EXPECT_FALSE(outcome.error().isEmpty());
    }
}

} // namespace
