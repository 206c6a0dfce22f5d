/*
 * Checks the summary PDF end to end. Records are written into the store, SummaryScreenState builds
 * the PDF through the backend as a given user, and the text from pdftotext is reduced to non-blank
 * lines compared exactly. The layout test calls SummaryReportWriter directly. It checks page count
 * and size with pdfinfo, word positions with pdftotext -bbox, and pixels of the pages rendered by
 * QPdfDocument.
 */
#include "summary_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <db_schema/changestatus.h>
#include <workspace/summary/summaryreportwriter.h>
#include <workspace/summary/summaryscreenstate.h>

namespace {

/// The report's lines without blank lines; an indented line (a bullet, whose mark is drawn
/// rather than written) starts with "• ".
QStringList lines(const QString &text)
{
    QStringList result;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Form feeds mark page breaks in pdftotext output. Removing them lets the lines of all
        // pages form one list.
        line.remove(QLatin1Char('\f'));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // line.front() is valid here because a line with non-empty trimmed text is itself
        // non-empty. Its leading whitespace is what marks a bullet.
        result.append(line.front().isSpace() ? QStringLiteral("• ") + trimmed : trimmed);
    }
    return result;
}

/// The pages as a viewer shows them at 50 dpi, laid on white paper.
QList<QImage> renderedPages(const QByteArray &pdf)
{
    // QBuffer needs a modifiable byte array, so the const input is copied, and the device stays
    // open until loading is done.
    QByteArray bytes = pdf;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&device);
    QList<QImage> pages;
    if (document.status() != QPdfDocument::Status::Ready)
        return pages;
    for (int page = 0; page < document.pageCount(); ++page) {
        // Points become pixels at 50 dpi. An A4 page of 595 x 842 pt gives about 413 x 584 pixels.
        const QSize size = (document.pagePointSize(page) * 50 / 72).toSize();
        const QImage rendered = document.render(page, size);
        // The rendered page is drawn onto opaque white, so untouched areas read exactly 255 in the
        // pixel checks.
        QImage paper(size, QImage::Format_RGB32);
        paper.fill(Qt::white);
        if (!rendered.isNull()) {
            QPainter painter(&paper);
            painter.drawImage(0, 0, rendered);
        }
        // A page that fails to render is kept as a null image, so the page count still matches and
        // the null check names that page.
        pages.append(rendered.isNull() ? QImage() : paper);
    }
    document.close();
    return pages;
}

class SummaryReportTest : public SummaryTest
{
protected:
    QStringList reportLines(const QVCase &qvCase, const QString &userId)
    {
        // Each report gets fresh prompts; building the PDF asks for no save file.
        RecordingPrompts prompts;
        SummaryScreenState state(qvCase, userId, appDirectory(), &prompts);
        const QByteArray pdf = await(state.buildPdf());
        // Every PDF file begins with "%PDF-", so this catches output that is not a PDF before the
        // text comparison.
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        return lines(pdfText(pdf));
    }
};

// The draft v3 and its document never appear, and v1 comes before v2 by publication time. The
// sender is listed apart from the recipients, so each version shows two recipients out of three
// version users. v2 has no note, so it has no Note line.
TEST_F(SummaryReportTest, ListsSentVersionsOldestFirstWithRecipientsAndDocuments)
{
    putUser(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    putUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Stone"));
    putUser(QStringLiteral("cy"), QStringLiteral("Cy"), QStringLiteral("Moor"));
    const QStringList everybody{QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cy")};
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Harbour lease"), everybody);
    // Stored newest first, so that only the sort puts them in order.
    putVersion(QStringLiteral("v3"), m_caseId, 30, true, everybody, QStringLiteral("Ann Lee"),
               QStringLiteral("draft note"));
    putVersion(QStringLiteral("v2"), m_caseId, 20, false, everybody, QStringLiteral("Bob Stone"));
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, everybody, QStringLiteral("Ann Lee"),
               QStringLiteral("First offer"));
    putVersionUser(QStringLiteral("u1"), QStringLiteral("v1"), QStringLiteral("ann"),
                   ChangeStatus::added, true);
    putVersionUser(QStringLiteral("u2"), QStringLiteral("v1"), QStringLiteral("bob"),
                   ChangeStatus::added);
    putVersionUser(QStringLiteral("u3"), QStringLiteral("v1"), QStringLiteral("cy"),
                   ChangeStatus::added);
    putVersionUser(QStringLiteral("u4"), QStringLiteral("v2"), QStringLiteral("bob"),
                   ChangeStatus::unchanged, true);
    putVersionUser(QStringLiteral("u5"), QStringLiteral("v2"), QStringLiteral("ann"),
                   ChangeStatus::unchanged);
    putVersionUser(QStringLiteral("u6"), QStringLiteral("v2"), QStringLiteral("cy"),
                   ChangeStatus::removed);
    putVersionUser(QStringLiteral("u7"), QStringLiteral("v3"), QStringLiteral("ann"),
                   ChangeStatus::added, true);
    putDocument(QStringLiteral("d1"), QStringLiteral("v1"), ChangeStatus::added,
                QStringLiteral("lease"), QStringLiteral("pdf"));
    putDocument(QStringLiteral("d2"), QStringLiteral("v1"), ChangeStatus::added,
                QStringLiteral("README"), QStringLiteral("-"));
    putDocument(QStringLiteral("d3"), QStringLiteral("v2"), ChangeStatus::modified,
                QStringLiteral("lease"), QStringLiteral("pdf"));
    putDocument(QStringLiteral("d4"), QStringLiteral("v2"), ChangeStatus::removed,
                QStringLiteral("README"), QStringLiteral("-"));
    putDocument(QStringLiteral("d5"), QStringLiteral("v2"), ChangeStatus::unchanged,
                QStringLiteral("annex"), QStringLiteral("docx"));
    putDocument(QStringLiteral("d6"), QStringLiteral("v3"), ChangeStatus::added,
                QStringLiteral("secret draft"), QStringLiteral("txt"));

    const QStringList expected{
        QStringLiteral("Case: Harbour lease"),
        QStringLiteral("Published on: 05/03/2024 at 14:07:09"),
        QStringLiteral("Note:"),
        QStringLiteral("• First offer"),
        QStringLiteral("Sender:"),
        QStringLiteral("• Ann Lee"),
        QStringLiteral("Recipients: (2):"),
        QStringLiteral("• Bob Stone - Added"),
        QStringLiteral("• Cy Moor - Added"),
        QStringLiteral("Documents: (2):"),
        QStringLiteral("• lease.pdf - Added"),
        QStringLiteral("• README - Added"),
        QStringLiteral("Published on: 05/03/2024 at 14:27:09"),
        QStringLiteral("Sender:"),
        QStringLiteral("• Bob Stone"),
        QStringLiteral("Recipients: (2):"),
        QStringLiteral("• Ann Lee - Unchanged"),
        QStringLiteral("• Cy Moor - Deleted"),
        QStringLiteral("Documents: (3):"),
        QStringLiteral("• lease.pdf - Updated"),
        QStringLiteral("• README - Deleted"),
        QStringLiteral("• annex.docx - Unchanged"),
    };
    EXPECT_EQ(joined(reportLines(qvCase, QStringLiteral("ann"))), joined(expected));
}

// Ann is not a participant of v1, so its header, note and sender still appear but both lists show
// (0), hiding d1. In v2, a recipient with no user record and one whose record lacks required keys
// each keep a line as "Unknown recipient" with their own status.
TEST_F(SummaryReportTest, VersionsWithoutTheUserShowNoListsAndUnreadableRecipientsKeepALine)
{
    putUser(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    // A user document that lacks required keys.
    putRaw(QStringLiteral("users/broken"), {{QStringLiteral("userId"), QStringLiteral("broken")}});
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Transfer"),
                                  {QStringLiteral("ann"), QStringLiteral("zed")});
    putVersion(QStringLiteral("v1"), m_caseId, 0, false,
               {QStringLiteral("zed"), QStringLiteral("kim")}, QStringLiteral("Zed Park"),
               QStringLiteral("Between others"));
    putVersionUser(QStringLiteral("u1"), QStringLiteral("v1"), QStringLiteral("kim"),
                   ChangeStatus::added);
    putDocument(QStringLiteral("d1"), QStringLiteral("v1"), ChangeStatus::added,
                QStringLiteral("private"), QStringLiteral("pdf"));
    putVersion(QStringLiteral("v2"), m_caseId, 5, false,
               {QStringLiteral("zed"), QStringLiteral("ann")}, QStringLiteral("Zed Park"));
    putVersionUser(QStringLiteral("u2"), QStringLiteral("v2"), QStringLiteral("ann"),
                   ChangeStatus::added);
    putVersionUser(QStringLiteral("u3"), QStringLiteral("v2"), QStringLiteral("gone"),
                   ChangeStatus::added);
    putVersionUser(QStringLiteral("u4"), QStringLiteral("v2"), QStringLiteral("broken"),
                   ChangeStatus::unchanged);

    const QStringList expected{
        QStringLiteral("Case: Transfer"),
        QStringLiteral("Published on: 05/03/2024 at 14:07:09"),
        QStringLiteral("Note:"),
        QStringLiteral("• Between others"),
        QStringLiteral("Sender:"),
        QStringLiteral("• Zed Park"),
        QStringLiteral("Recipients: (0):"),
        QStringLiteral("Documents: (0):"),
        QStringLiteral("Published on: 05/03/2024 at 14:12:09"),
        QStringLiteral("Sender:"),
        QStringLiteral("• Zed Park"),
        QStringLiteral("Recipients: (3):"),
        QStringLiteral("• Ann Lee - Added"),
        QStringLiteral("• Unknown recipient - Added"),
        QStringLiteral("• Unknown recipient - Unchanged"),
        QStringLiteral("Documents: (0):"),
    };
    EXPECT_EQ(joined(reportLines(qvCase, QStringLiteral("ann"))), joined(expected));
}

TEST_F(SummaryReportTest, ACaseWithoutSentVersionsHasOnlyItsHeading)
{
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Empty"), {QStringLiteral("ann")});
    putVersion(QStringLiteral("v1"), m_caseId, 0, true, {QStringLiteral("ann")},
               QStringLiteral("Ann Lee"));
    // With only a draft version, nothing follows the case heading.
    EXPECT_EQ(joined(reportLines(qvCase, QStringLiteral("ann"))), "Case: Empty");
}

class SummaryLayoutTest : public SummaryTest
{};

TEST_F(SummaryLayoutTest, LongReportsFlowOverA4PagesWithinTheMargins)
{
    QList<VersionSummary> versions;
    // Fifteen versions, each with one recipient and one document, make enough text to need several
    // pages. Only the first has a two-line note.
    for (int index = 0; index < 15; ++index) {
        VersionSummary version{QStringLiteral("Ann Lee"),
                               index == 0 ? QStringLiteral("line one\nline two") : QString(),
                               at(index),
                               {{QStringLiteral("Bob Stone"), QStringLiteral("Added")}},
                               {{QStringLiteral("lease.pdf"), QStringLiteral("Updated")}}};
        versions.append(version);
    }
    const QByteArray pdf = SummaryReportWriter::write(QStringLiteral("Long"), versions);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    const auto pageLine = QRegularExpression(QStringLiteral("Pages:\\s+([0-9]+)")).match(infoText);
    // If no "Pages:" line matches, the capture is empty and the count is 0, which fails the check
    // that follows.
    const int pageCount = pageLine.captured(1).toInt();
    EXPECT_GE(pageCount, 2) << infoText.toStdString();
    EXPECT_LE(pageCount, 9) << infoText.toStdString();
    // pdfinfo prints the page size in points, and A4 is 595 x 842.
    EXPECT_TRUE(infoText.contains(QStringLiteral("595 x 842 pts (A4)"))) << infoText.toStdString();

    // Every word lies inside the 2 cm margins; headings start at the left margin and bullets
    // further in.
    QProcess boxes;
    boxes.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    ASSERT_TRUE(boxes.waitForFinished(20000));
    const QString html = QString::fromUtf8(boxes.readAllStandardOutput());
    // Each match captures a word's xMin, yMin, xMax and yMax and then its text from the -bbox
    // HTML.
    const QRegularExpression word(QStringLiteral(
        "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"));
    int words = 0;
    double headingX = 1000;
    double bulletX = 1000;
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto found = match.next();
        const double xMin = found.captured(1).toDouble();
        const double yMin = found.captured(2).toDouble();
        const double yMax = found.captured(4).toDouble();
        ++words;
        // 2 cm is 2 / 2.54 x 72, about 56.69 pt. The checks use 56.6 to leave rounding slack on
        // all three edges.
        EXPECT_GE(xMin, 56.6);
        EXPECT_GE(yMin, 56.6);
        EXPECT_LE(yMax, 842 - 56.6);
        // The smallest x of "Sender:" gives the heading indent, and that of "Ann", the sender's
        // bullet, gives the bullet indent.
        if (found.captured(5) == QLatin1String("Sender:"))
            headingX = std::min(headingX, xMin);
        if (found.captured(5) == QLatin1String("Ann"))
            bulletX = std::min(bulletX, xMin);
    }
    EXPECT_GT(words, 100);
    EXPECT_NEAR(headingX, 56.69, 0.05);
    // Bullets must start more than 20 pt right of the headings.
    EXPECT_GT(bulletX, headingX + 20);

    // The rendered pages: the margins stay blank paper, every page carries text from near the
    // top of its body, every page but the last is filled down to near its bottom, and the only
    // colour is the case heading's purple at the top of the first page.
    const QList<QImage> pages = renderedPages(pdf);
    ASSERT_EQ(pages.size(), pageCount);
    const QColor headingColour = QColor::fromRgb(0x67, 0x3A, 0xB7);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const QImage &image = pages.at(page);
        ASSERT_FALSE(image.isNull()) << "page " << page + 1;
        // The scale is pixels per point, taken from the rendered width and the 595.28 pt A4 width.
        const double scale = image.width() / 595.28;
        const double margin = 56.69 * scale;
        // Rounding outward on every side gives the body box up to a pixel of slack, so antialiased
        // glyph edges are not counted as margin ink.
        const int left = int(std::floor(margin));
        const int top = left;
        const int right = int(std::ceil(image.width() - margin));
        const int bottom = int(std::ceil(image.height() - margin));
        int marginInk = 0;
        int firstInkRow = image.height();
        int lastInkRow = -1;
        int purple = 0;
        int strayColour = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const int lightest = std::max({pixel.red(), pixel.green(), pixel.blue()});
                const int darkest = std::min({pixel.red(), pixel.green(), pixel.blue()});
                // Only pure white is skipped. Any other pixel counts as margin ink when it lies
                // outside the body box.
                if (darkest == 255)
                    continue;
                if (x < left || x >= right || y < top || y >= bottom)
                    ++marginInk;
                // Rows count as inked only for pixels darker than 235, so faint antialiasing does
                // not stretch the first and last rows.
                if (darkest < 235) {
                    firstInkRow = std::min(firstInkRow, y);
                    lastInkRow = std::max(lastInkRow, y);
                }
                // A pixel counts as coloured when its channels differ by more than 48. Within the
                // top 40 pt of page one, such pixels within a summed channel distance of 40 from
                // the heading colour count as purple. Coloured pixels anywhere else are counted as
                // stray.
                if (lightest - darkest > 48) {
                    const int distance = std::abs(pixel.red() - headingColour.red()) +
                                         std::abs(pixel.green() - headingColour.green()) +
                                         std::abs(pixel.blue() - headingColour.blue());
                    const bool inHeading = page == 0 && y < top + 40 * scale;
                    if (inHeading && distance < 40)
                        ++purple;
                    if (!inHeading)
                        ++strayColour;
                }
            }
        }
        EXPECT_EQ(marginInk, 0) << "page " << page + 1;
        // Text must begin within 40 pt of the body's top, and every page but the last must have
        // ink within 60 pt of its body bottom.
        EXPECT_LE(firstInkRow, top + 40 * scale) << "page " << page + 1;
        if (page + 1 < pages.size()) {
            EXPECT_GE(lastInkRow, bottom - 60 * scale) << "page " << page + 1;
        }
        EXPECT_EQ(strayColour, 0) << "page " << page + 1;
        if (page == 0) {
            EXPECT_GT(purple, 20);
        }
    }

    const QStringList text = lines(pdfText(pdf));
    const qsizetype note = text.indexOf(QStringLiteral("• line one"));
    ASSERT_GE(note, 0);
    // The note's newline splits it into two consecutive bullet lines.
    EXPECT_EQ(text.value(note + 1).toStdString(), "• line two");
    // One "Sender:" heading per version proves that all 15 versions were written across the pages.
    EXPECT_EQ(text.count(QStringLiteral("Sender:")), 15);
}

} // namespace
