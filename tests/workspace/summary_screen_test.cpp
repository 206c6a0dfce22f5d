/*
 * Drives the summary screen and its Qt prompts against the embedded backend through the
 * SummaryTest fixture. The screen tests store a case with one version, then watch the screen's
 * state move from Building to Ready. While Building, the body is a progress bar and the download
 * button is disabled; once Ready, the PDF view is the body. A second screen test checks that a
 * state destroyed before its report finishes never emits changed. The prompt tests open the save
 * dialog through QtSummaryPrompts, find it as a child of the host widget, and then accept, reject
 * or destroy it to check each outcome of the coroutine.
 */
#include "summary_fixture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QProgressBar>
#include <QToolButton>
#include <db_schema/changestatus.h>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <workspace/summary/qtsummaryprompts.h>
#include <workspace/summary/summaryscreen.h>
#include <workspace/summary/summaryscreenstate.h>

namespace {

using Phase = SummaryScreenState::Phase;

// Adds nothing to SummaryTest and only gives the screen tests their own suite name.
class SummaryScreenTest : public SummaryTest
{};

TEST_F(SummaryScreenTest, ShowsTheIndicatorThenTheReportInTheViewer)
{
    const QString ann = QStringLiteral("ann");
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {ann});
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, {ann}, QStringLiteral("Ann Lee"),
               QStringLiteral("Offer"));

    SummaryScreen screen(qvCase, ann, appDirectory());
    screen.resize(700, 900);
    screen.show();
    // Right after show() the report is still being built, so the body holds a progress bar and
    // downloading stays off until the document is ready.
    EXPECT_EQ(screen.state()->phase(), Phase::Building);
    EXPECT_NE(screen.currentBody()->findChild<QProgressBar *>(), nullptr);
    EXPECT_FALSE(screen.downloadButton()->isEnabled());
    EXPECT_EQ(screen.downloadButton()->toolTip(), translate(QStringLiteral("export")));
    const auto *title = screen.findChild<QLabel *>(QStringLiteral("summaryTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), translate(QStringLiteral("exportSummary")));

    // Processes events for up to 20 seconds until the generated PDF has loaded; the phase, body
    // and button checks below only hold after that.
    ASSERT_TRUE(qv::test::BackendTestEnvironment::spinUntil(
        [&] { return screen.pdfDocument()->status() == QPdfDocument::Status::Ready; }, 20000));
    EXPECT_EQ(screen.state()->phase(), Phase::Ready);
    EXPECT_EQ(screen.currentBody(), screen.pdfView());
    EXPECT_EQ(screen.pdfDocument()->pageCount(), 1);
    EXPECT_TRUE(screen.downloadButton()->isEnabled());
    // 595 by 842 points is the A4 page size, and a tolerance of 1 absorbs rounding in the reported
    // size.
    const QSizeF page = screen.pdfDocument()->pagePointSize(0);
    EXPECT_NEAR(page.width(), 595, 1);
    EXPECT_NEAR(page.height(), 842, 1);
    // The text "Offer", passed with the version, must be extractable from page 0, which shows the
    // version's data reached the rendered report.
    EXPECT_TRUE(screen.pdfDocument()->getAllText(0).text().contains(QStringLiteral("Offer")));
}

TEST_F(SummaryScreenTest, AReportFinishedAfterTheScreenClosedIsDropped)
{
    const QString ann = QStringLiteral("ann");
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {ann});
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, {ann}, QStringLiteral("Ann Lee"));
    RecordingPrompts prompts;
    // The first state starts its build and is destroyed at the end of this block, before its
    // report can finish; changed staying false shows the late result is dropped rather than
    // delivered.
    bool changed = false;
    {
        SummaryScreenState state(qvCase, ann, appDirectory(), &prompts);
        QObject::connect(&state, &SummaryScreenState::changed, [&] { changed = true; });
        state.initState();
    }
    // A second report over the same channels finishes after the first one's reads.
    SummaryScreenState later(qvCase, ann, appDirectory(), &prompts);
    // Awaiting a second build on the same channels gives the first build's pending reads time to
    // complete, and this build must still produce bytes of its own.
    EXPECT_FALSE(await(later.buildPdf()).isEmpty());
    EXPECT_FALSE(changed);
}

} // namespace

namespace {

// Adds a helper that finds the file dialog QtSummaryPrompts opens under a given widget.
class SummaryPromptsTest : public SummaryTest
{
protected:
    // Spins the event loop until a visible QFileDialog is a child of screen, then returns the last
    // one found. If the wait ends first, the result may be null or hidden, so callers assert on
    // it.
    static QFileDialog *openDialog(QWidget &screen)
    {
        QFileDialog *dialog = nullptr;
        qv::test::BackendTestEnvironment::spinUntil([&] {
            dialog = screen.findChild<QFileDialog *>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
};

TEST_F(SummaryPromptsTest, TheSaveDialogOffersTheArchiveNameAndGivesTheChosenPath)
{
    QWidget screen;
    screen.resize(600, 400);
    screen.show();
    QtSummaryPrompts prompts(&screen);

    // The task starts and stays pending while the dialog it opened is driven below; only then is
    // it awaited.
    QCoro::Task<std::optional<QString>> choosing = prompts.chooseSaveFile(
        QStringLiteral("Export"), QStringLiteral("Lease.zip"), QStringLiteral("zip"));
    QFileDialog *dialog = openDialog(screen);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Export");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix().toStdString(), "zip");
    // selectedFiles gives a full path, so only the file name is compared with the suggested one.
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName().toStdString(), "Lease.zip");
    const QString chosen = scratch(QStringLiteral("chosen.zip"));
    dialog->selectFile(chosen);
    // accept() is called through QDialog, because the file dialog's own override is not public;
    // the virtual call still runs the file dialog's accept.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(await(std::move(choosing)).value_or(QString()).toStdString(), chosen.toStdString());

    QCoro::Task<std::optional<QString>> cancelling = prompts.chooseSaveFile(
        QStringLiteral("Export"), QStringLiteral("Lease.zip"), QStringLiteral("zip"));
    dialog = openDialog(screen);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Rejecting gives an empty optional, not an empty string.
    EXPECT_FALSE(await(std::move(cancelling)).has_value());

    prompts.showShortMessage(QStringLiteral("exported"));
    // The short message is looked up on the host widget's top-level window.
    ASSERT_NE(ShortMessage::current(screen.window()), nullptr);
    EXPECT_EQ(ShortMessage::current(screen.window())->text().toStdString(), "exported");
}

TEST_F(SummaryPromptsTest, ADialogThatGoesWithItsScreenCountsAsCancelled)
{
    auto screen = std::make_unique<QWidget>();
    screen->show();
    QtSummaryPrompts prompts(screen.get());
    QCoro::Task<std::optional<QString>> choosing = prompts.chooseSaveFile(
        QStringLiteral("Export"), QStringLiteral("Lease.zip"), QStringLiteral("zip"));
    ASSERT_NE(openDialog(*screen), nullptr);
    // Destroying the host widget also destroys the dialog parented to it, and the pending task
    // must then finish without a path instead of waiting forever.
    screen.reset();
    EXPECT_FALSE(await(std::move(choosing)).has_value());
}

} // namespace
