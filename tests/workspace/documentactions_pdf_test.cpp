/*
 * Runs a PDF comparison end to end. Record and file calls come from the in-memory fakes, but
 * conversion to text goes through the real PdfConversion client against a local ConversionService
 * emulator. SetUp redirects the asset root to a temporary folder holding a key file, starts the
 * emulator with the same key, and points PdfConversion at the emulator's URL with a short poll
 * wait; TearDown restores both. The test renders two small PDFs with QPdfWriter, runs the compare
 * action from the newer document, and inspects the text comparison screen that
 * StackComparisonOpener pushes.
 */
#include "../compare_files/screens_fixture.h"
#include "apptestsupport.h"
#include "documentactions_fakes.h"
#include "recordingdialogpresenter.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <compare_files/screens/comparisonscreens.h>
#include <compare_files/screens/txtcomparescreen.h>
#include <db_schema/changestatus.h>
#include <db_services/conversion/pdfconversion.h>
#include <emulators/conversionservice.h>
#include <gtest/gtest.h>
#include <localisation/assets.h>
#include <workspace/documentactions/documentactions.h>

using namespace std::chrono_literals;

namespace {

const QByteArray serviceKey = "key-for-comparison-tests";

// Gives the stand-in's worker thread time to convert between polls.
QCoro::Task<> shortWait(std::chrono::milliseconds)
{
    co_await QCoro::sleepFor(20ms);
}

QByteArray pdfSaying(const QString &text)
{
    // Renders the text onto one PDF page held in memory. Ending the painter finishes the document
    // before the buffer is read, so the returned bytes are a complete PDF.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.drawText(QPointF(500, 1000), text);
    painter.end();
    return buffer.data();
}

/// Records and stored files from memory, PDF conversion through the real client.
class ConvertingServices : public FakeActionServices
{
public:
    QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                      QString documentId) override
    {
        // Logs only the document id, unlike the base fake, then returns the real conversion task
        // directly.
        calls.append(QStringLiteral("convert ") + documentId);
        return PdfConversion::convertPdfToTxt(pdfFile, outputPrefix, documentId);
    }
};

class PdfThroughStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        ASSERT_TRUE(m_temp.isValid());
        // The previous asset root is saved so that TearDown can restore it for later tests.
        m_previousAssets = Assets::root();
        Assets::setRoot(m_temp.filePath(QStringLiteral("assets-root")));
        const QString keyAsset = Assets::path(QStringLiteral("assets/json/cloudconvert.json"));
        QDir().mkpath(QFileInfo(keyAsset).path());
        QFile key(keyAsset);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        // Writes a JSON object whose cloudconvert_api_key field holds serviceKey.
        key.write(R"({"cloudconvert_api_key": ")" + serviceKey + R"("})");
        key.close();

        qv::emulators::ConversionServiceOptions options;
        options.apiKey = serviceKey;
        m_standIn = std::make_unique<qv::emulators::ConversionService>(options);
        QString error;
        // The emulator must start before its base URL is read; if it fails, the error text is
        // printed with the assertion.
        ASSERT_TRUE(m_standIn->start(&error)) << error.toStdString();
        const QUrl base = m_standIn->baseUrl();
        // The environment supplies the base URL through a lambda that captures it by value, and
        // uses shortWait as the wait between polls.
        PdfConversion::setEnvironment({[base] { return base; }, &shortWait});
    }

    void TearDown() override
    {
        // An empty environment undoes the redirection, so later tests no longer aim at this
        // emulator, which is destroyed with the fixture.
        PdfConversion::setEnvironment({});
        Assets::setRoot(m_previousAssets);
    }

    QTemporaryDir m_temp;
    QString m_previousAssets;
    std::unique_ptr<qv::emulators::ConversionService> m_standIn;
};

TEST_F(PdfThroughStandInTest, TwoPdfVersionsAreComparedAsText)
{
    using namespace ChangeStatus;
    ConvertingServices services;
    // v1 is published at 100 and v2 at 200, and both documents share origin o1 and the name
    // budget.
    services.versions = {makeVersion(QStringLiteral("v1"), 100),
                         makeVersion(QStringLiteral("v2"), 200)};
    const QVVersionDocument older =
        makeDocument(QStringLiteral("d1"), QStringLiteral("v1"), QStringLiteral("o1"), added,
                     QStringLiteral("pdf"), QStringLiteral("budget"));
    const QVVersionDocument newer =
        makeDocument(QStringLiteral("d2"), QStringLiteral("v2"), QStringLiteral("o1"), modified,
                     QStringLiteral("pdf"), QStringLiteral("budget"));
    services.documents[QStringLiteral("v1")] = {older};
    services.documents[QStringLiteral("v2")] = {newer};
    // The references come from makeDocument (ref-d1 and ref-d2), so each download writes its PDF
    // into the cache.
    services.stored[older.reference] = pdfSaying(QStringLiteral("Budget for March"));
    services.stored[newer.reference] = pdfSaying(QStringLiteral("Budget for April"));

    ScriptedActionPrompts prompts;
    RecordingDialogPresenter dialogs;
    QStackedWidget navigator;
    // A first page sits under the comparison screen that the opener pushes; the final count of
    // three includes it.
    navigator.addWidget(new QWidget(&navigator));
    StackComparisonOpener opener(&navigator);
    DocumentActions actions(&services, &prompts, &opener, [](const QString &, bool) {});

    WorkspaceDocumentContext context;
    context.currentCase.caseId = QStringLiteral("case1");
    context.currentVersion = services.versions.last();
    context.selectedCaseId = QStringLiteral("case1");
    context.selectedVersionId = QStringLiteral("v2");
    context.appDirectory = m_temp.filePath(QStringLiteral("cache"));

    runAppTask(actions.run(QStringLiteral("compare"), context, newer));
    EXPECT_TRUE(dialogs.calls().isEmpty());
    auto *screen = qobject_cast<TxtCompareScreen *>(navigator.currentWidget());
    ASSERT_NE(screen, nullptr);
    navigator.resize(900, 400);
    navigator.show();
    settleEvents();
    // Conversion and loading finish asynchronously, so body() is checked only after the screen has
    // been shown.
    screens_test::waitUntilShown(screen);
    // If the screen shows a message instead of the comparison, the label text is printed to
    // explain the failure.
    ASSERT_EQ(screen->body(), ComparisonScreenFrame::Body::Comparison)
        << screen->messageLabel()->text().toStdString();
    const QString text = screen->textView()->document()->toPlainText();
    // The texts of both PDFs are present: the shared phrase plus each month, whatever the diff
    // layout.
    EXPECT_TRUE(text.contains(QStringLiteral("Budget for"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("March"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("April"))) << text.toStdString();
    EXPECT_TRUE(screen->headingLabel()->text().contains(QStringLiteral("budget.pdf")));
    EXPECT_TRUE(screen->grab().save(screenshotPath(QStringLiteral("compare-pdf.png"))));

    // A second comparison reuses both text files: nothing more is sent.
    services.calls.clear();
    runAppTask(actions.run(QStringLiteral("compare"), context, newer));
    EXPECT_TRUE(services.callsOf(QStringLiteral("convert")).isEmpty());
    // Each compare pushes one screen, so the first page plus two comparisons makes three.
    EXPECT_EQ(navigator.count(), 3);
}

} // namespace
