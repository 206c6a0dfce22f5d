/*
 * Drives the real comparison screens as widgets. Each test builds a screen from a request over
 * files in a temporary folder and waits until the screen has left its activity indicator. It then
 * checks the body the screen chose, its labels, and the colours and weights of the runs in its
 * text view. The suite brings up the test application, the fonts and the English translations
 * once, so expected texts are built through translate. Pictures of the shown screens are saved,
 * and the last tests cover the back control of a stacked navigator and a screen deleted while its
 * comparison may still run.
 */
#include "apptestsupport.h"
#include "screens_fixture.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest/QTest>
#include <compare_files/screens/comparisonscreens.h>
#include <compare_files/screens/csvcomparescreen.h>
#include <compare_files/screens/doccomparescreen.h>
#include <compare_files/screens/excelcomparescreen.h>
#include <compare_files/screens/txtcomparescreen.h>
#include <gtest/gtest.h>
#include <localisation/localisation.h>
#include <memory>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

using namespace screens_test;

namespace {

// Expected run colours: black for unchanged text, red (struck out) for deleted text, teal for
// inserted text and blue for notices, as the tests below pair them.
const QColor black(Qt::black);
const QColor teal = BrandColours::successTeal();
const QColor red = BrandColours::errorRed();
const QColor blue = BrandColours::modifiedBlue();

class ScreenWidgetTest : public ::testing::Test
{
protected:
    // Runs once for the suite. The application object must exist before any widget is made, and
    // the translations must be loaded before the screens build their headings, which the tests
    // compare against translate.
    static void SetUpTestSuite()
    {
        ensureAppTestApplication();
        AppFonts::registerAll();
        runAppTask(Localisation::instance().initialise(
            std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    }

    /// Shows the screen at a fixed size, waits for its comparison and saves a picture in the
    /// folder of screenshotPath().
    void showAndShoot(ComparisonScreenFrame *screen, const QString &name)
    {
        // The fixed size keeps every saved picture comparable between runs. An ASSERT inside this
        // helper only leaves the helper, so the callers check the body themselves afterwards.
        screen->resize(900, 560);
        screen->show();
        ASSERT_TRUE(waitUntilShown(screen));
        // Lets the layout and painting queued by show run before the grab, so the picture shows
        // the finished screen.
        settleEvents();
        EXPECT_TRUE(screen->grab().save(screenshotPath(name + QStringLiteral(".png"))));
    }

    // Plain text of the shown document without its formats, for checks that care only about the
    // characters.
    static QString plainText(const ComparisonScreenFrame &screen)
    {
        return screen.textView()->document()->toPlainText();
    }

    Files m_files;
};

// The heading is built from translated words around the document name, starts with a line break
// and is centred in the heading font. The runs follow the spans of the state tests with their look
// added: deleted text red, bold and struck out; inserted text teal and bold; the rest black at
// normal weight. The added third line arrives as one inserted run that starts with its line break.
TEST_F(ScreenWidgetTest, TextScreenShowsTheHeadingAndColouredRuns)
{
    TxtCompareScreen screen(requestFor(
        QStringLiteral("txt"),
        m_files.write(QStringLiteral("old.txt"), "The cat sat on the mat.\nIt purred."),
        m_files.write(QStringLiteral("new.txt"), "The dog sat on the mat.\nIt purred.\nDone.")));
    showAndShoot(&screen, QStringLiteral("txt"));

    ASSERT_EQ(screen.body(), ComparisonScreenFrame::Body::Comparison);
    const QString heading = screen.headingLabel()->text();
    EXPECT_TRUE(heading.startsWith(QStringLiteral("\n") +
                                   translate(QStringLiteral("compareVersions")) +
                                   QStringLiteral(" report.txt published on\n") +
                                   translate(QStringLiteral("olderVersion")) + QLatin1Char(' ')))
        << heading.toStdString();
    EXPECT_TRUE(heading.contains(translate(QStringLiteral("newerVersion")) + QLatin1Char(' ')));
    EXPECT_EQ(screen.headingLabel()->font().family(), AppFonts::headingFamily());
    EXPECT_EQ(screen.headingLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    EXPECT_EQ(shownRuns(screen.textView()->document()),
              (QList<ShownRun>{
                  {QStringLiteral("The "), black, QFont::Normal, false},
                  {QStringLiteral("cat "), red, QFont::Bold, true},
                  {QStringLiteral("dog "), teal, QFont::Bold, false},
                  {QStringLiteral(" sat on the mat.\nIt purred."), black, QFont::Normal, false},
                  {QStringLiteral("\nDone. "), teal, QFont::Bold, false}}));
    // Position 1 reads the format of the first character of the body, which must use the regular
    // family at the size AppFonts gives for 14 points.
    QTextCursor cursor(screen.textView()->document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font().family(), AppFonts::regularFamily());
    EXPECT_DOUBLE_EQ(cursor.charFormat().font().pointSizeF(),
                     AppFonts::font(AppFonts::regularFamily(), 14).pointSizeF());
    EXPECT_TRUE(screen.textView()->isReadOnly());

    // A purple bar over the lavender screen.
    const QImage picture = screen.grab().toImage();
    // A pixel four rows below the top edge must lie in the bar. A pixel ten rows above the bottom,
    // in the middle of the 900-pixel width, must lie on the background.
    EXPECT_EQ(picture.pixelColor(200, 4), BrandColours::purple());
    EXPECT_EQ(picture.pixelColor(450, picture.height() - 10), BrandColours::lavender());
}

// A missing older file ends in the Failed body. The message must start with "Error: " and be
// longer than those seven characters, so some reason follows the prefix.
TEST_F(ScreenWidgetTest, MissingFileShowsTheError)
{
    TxtCompareScreen screen(requestFor(QStringLiteral("txt"),
                                       m_files.missing(QStringLiteral("old.txt")),
                                       m_files.write(QStringLiteral("new.txt"), "text")));
    ASSERT_TRUE(waitUntilShown(&screen));
    EXPECT_EQ(screen.body(), ComparisonScreenFrame::Body::Failed);
    EXPECT_TRUE(screen.messageLabel()->text().startsWith(QStringLiteral("Error: ")));
    EXPECT_GT(screen.messageLabel()->text().size(), 7);
}

// Each screen kind is made through ComparisonScreens::create with the same damaged file on both
// sides, so whichever side a reader opens first fails. A ZIP cut after 40 bytes serves both the
// Word and the workbook readers, and the xls case hands a workbook without sheets to the Excel
// screen.
TEST_F(ScreenWidgetTest, DamagedFilesShowTheReadersErrorOnEveryScreen)
{
    const QByteArray truncatedZip = docx({QStringLiteral("text")}).left(40);
    struct Case
    {
        ComparisonScreenKind kind;
        const char *extension;
        QByteArray damaged;
    };
    const QList<Case> cases = {
        {ComparisonScreenKind::Txt, "txt", "caf\xC3 \xFF not UTF-8"},
        {ComparisonScreenKind::Csv, "csv", "a,\xFF\xFE\r\n"},
        {ComparisonScreenKind::Doc, "docx", truncatedZip},
        {ComparisonScreenKind::Excel, "xlsx", truncatedZip},
        {ComparisonScreenKind::Excel, "xls", xlsx({})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        const QString extension = QString::fromLatin1(c.extension);
        const QString damaged = m_files.write(QStringLiteral("damaged.") + extension, c.damaged);
        std::unique_ptr<ComparisonScreenFrame> screen(
            ComparisonScreens::create(c.kind, requestFor(extension, damaged, damaged)));
        ASSERT_TRUE(waitUntilShown(screen.get()));
        EXPECT_EQ(screen->body(), ComparisonScreenFrame::Body::Failed);
        EXPECT_TRUE(screen->messageLabel()->text().startsWith(QStringLiteral("Error: ")));
        EXPECT_GT(screen->messageLabel()->text().size(), 10);
    }
}

// showOutcome can be called after the screen's own comparison has finished and replaces the shown
// body. A noData outcome picks the NoData body with the translated message.
TEST_F(ScreenWidgetTest, OutcomesWithoutResultShowNoData)
{
    TxtCompareScreen screen(requestFor(QStringLiteral("txt"),
                                       m_files.write(QStringLiteral("a.txt"), "a"),
                                       m_files.write(QStringLiteral("b.txt"), "b")));
    ASSERT_TRUE(waitUntilShown(&screen));
    screen.showOutcome(ComparisonOutcome::noData());
    EXPECT_EQ(screen.body(), ComparisonScreenFrame::Body::NoData);
    EXPECT_EQ(screen.messageLabel()->text(), translate(QStringLiteral("noData")));
}

// The added row is the last run: inserted, teal and bold, with the blank after the edit. 310.50 is
// shown in number form in both versions, so that row stays unchanged.
TEST_F(ScreenWidgetTest, CsvScreenShowsRowsWithTabs)
{
    CSVCompareScreen screen(requestFor(
        QStringLiteral("csv"),
        m_files.write(QStringLiteral("old.csv"), "item,cost\r\nrent,1200\r\nfood,310.50\r\n"),
        m_files.write(QStringLiteral("new.csv"),
                      "item,cost\r\nrent,1250\r\nfood,310.50\r\ntax,99\r\n")));
    showAndShoot(&screen, QStringLiteral("csv"));
    ASSERT_EQ(screen.body(), ComparisonScreenFrame::Body::Comparison);
    const QList<ShownRun> runs = shownRuns(screen.textView()->document());
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.last(), (ShownRun{QStringLiteral("\ntax\t99\t "), teal, QFont::Bold, false}));
    EXPECT_TRUE(plainText(screen).contains(QStringLiteral("food\t310.5\t")));
}

// Only the month words differ, so each must appear as a run of its own, deleted and inserted, with
// its trailing blank.
TEST_F(ScreenWidgetTest, DocScreenShowsTheDocumentText)
{
    DocCompareScreen screen(
        requestFor(QStringLiteral("docx"),
                   m_files.write(QStringLiteral("old.docx"),
                                 docx({QStringLiteral("Minutes of the meeting"),
                                       QStringLiteral("Budget approved for March.")})),
                   m_files.write(QStringLiteral("new.docx"),
                                 docx({QStringLiteral("Minutes of the meeting"),
                                       QStringLiteral("Budget approved for April.")}))));
    showAndShoot(&screen, QStringLiteral("docx"));
    ASSERT_EQ(screen.body(), ComparisonScreenFrame::Body::Comparison);
    const QList<ShownRun> runs = shownRuns(screen.textView()->document());
    EXPECT_TRUE(runs.contains(ShownRun{QStringLiteral("March "), red, QFont::Bold, true}));
    EXPECT_TRUE(runs.contains(ShownRun{QStringLiteral("April "), teal, QFont::Bold, false}));
}

// The first run joins everything unchanged before the first edit: the sheet counts, the Budget
// heading, the header row and "12", the part of 1200 shared with 1250. The Notes sheet exists only
// in the older workbook, so a blue notice at normal weight must name it.
TEST_F(ScreenWidgetTest, WorkbookScreenShowsCountsNoticesAndSheets)
{
    const SheetRows budget = {{QStringLiteral("item"), QStringLiteral("cost")},
                              {QStringLiteral("rent"), QStringLiteral("1200")},
                              {QStringLiteral("food")}};
    SheetRows changed = budget;
    changed[1][1] = QStringLiteral("1250");
    ExcelCompareScreen screen(requestFor(
        QStringLiteral("xlsx"),
        m_files.write(QStringLiteral("old.xlsx"),
                      xlsx({{QStringLiteral("Budget"), budget},
                            {QStringLiteral("Notes"), {{QStringLiteral("draft")}}}})),
        m_files.write(QStringLiteral("new.xlsx"), xlsx({{QStringLiteral("Budget"), changed}}))));
    showAndShoot(&screen, QStringLiteral("xlsx"));
    ASSERT_EQ(screen.body(), ComparisonScreenFrame::Body::Comparison);
    const QList<ShownRun> runs = shownRuns(screen.textView()->document());
    ASSERT_GE(runs.size(), 3);
    EXPECT_EQ(runs.first(),
              (ShownRun{QStringLiteral("2 ") + translate(QStringLiteral("oldSheetsNumber")) +
                            QStringLiteral(" 1 ") + translate(QStringLiteral("newSheetsNumber")) +
                            QStringLiteral("\n\n\n") + translate(QStringLiteral("sheetName")) +
                            QStringLiteral(" Budget\n\n\nitem\tcost\t\nrent\t12"),
                        black, QFont::Normal, false}));
    // Only the last blue run naming Notes decides the flag, and the flag stays false when no such
    // run exists.
    bool noticeShown = false;
    for (const ShownRun &run : runs) {
        if (run.colour == blue && run.text.contains(QStringLiteral("'Notes'")))
            noticeShown = run.weight == QFont::Normal &&
                          run.text.contains(translate(QStringLiteral("doesNotExists")));
    }
    EXPECT_TRUE(noticeShown);
}

// StackComparisonOpener makes the new screen the navigator's current widget. Clicking back must
// return to the workspace below, take the screen off the stack and delete it; the QPointer shows
// the deletion by being null once the events have run.
TEST_F(ScreenWidgetTest, BackControlReturnsToTheScreenBelow)
{
    QStackedWidget navigator;
    auto *workspace = new QWidget(&navigator);
    navigator.addWidget(workspace);
    StackComparisonOpener opener(&navigator);

    opener.open(ComparisonScreenKind::Txt,
                requestFor(QStringLiteral("txt"), m_files.write(QStringLiteral("a.txt"), "a"),
                           m_files.write(QStringLiteral("b.txt"), "b")));
    QPointer<TxtCompareScreen> screen = qobject_cast<TxtCompareScreen *>(navigator.currentWidget());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntilShown(screen));

    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(navigator.currentWidget(), workspace);
    EXPECT_EQ(navigator.count(), 1);
    EXPECT_TRUE(screen.isNull());
}

// The 20 000 lines make reading take a while, and the screen is deleted at once while its
// comparison may still be running. The test passes when nothing crashes.
TEST_F(ScreenWidgetTest, ScreenClosedWhileComparingGoesQuietly)
{
    QByteArray large;
    for (int i = 0; i < 20000; ++i)
        large += "line " + QByteArray::number(i) + " of a long text\n";
    auto screen = std::make_unique<ExcelCompareScreen>(
        requestFor(QStringLiteral("xlsx"), m_files.write(QStringLiteral("a.xlsx"), large),
                   m_files.write(QStringLiteral("b.xlsx"), large)));
    screen.reset();
    settleEvents();
    // Waits for every task of the global pool to end, so a late result has been produced. The
    // second round of events then runs whatever that result posted, after the screen is gone.
    QThreadPool::globalInstance()->waitForDone();
    settleEvents();
}

} // namespace
