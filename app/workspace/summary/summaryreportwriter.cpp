/*
 * Renders the case summary as a PDF in memory. fill pours the case heading and, for each version,
 * headings and bullets into one QTextDocument through ReportFlow. write sizes that document's
 * pages to the A4 body inside the margins. It then paints each page's slice of the flow onto a PDF
 * writer backed by a buffer. Three units meet here: points for the page, 1200-dpi device units for
 * the writer and left margins, and 96-dpi pixels for vertical margins and indents, converted by
 * deviceUnits and pixelUnits.
 */
#include "summaryreportwriter.h"

#include "summarytexts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextListFormat>
#include <db_services/serviceerror.h>

namespace {

// Device units per inch of the writer: fine enough that positions land within a hundredth of
// a point of what is asked.
constexpr int resolution = 1200;
constexpr qreal pointsPerInch = 72.0;
// The text layout takes left margins in device units but scales top and bottom margins, fixed
// line heights and the indent width from 96-dpi pixels.
constexpr qreal pixelsPerInch = 96.0;

// A4 in points; the margin of 56.69 points is 2 cm.
constexpr qreal pageWidthPoints = 595.28;
constexpr qreal pageHeightPoints = 841.89;
constexpr qreal marginPoints = 56.69;
constexpr qreal bulletIndentPoints = 20.0;
constexpr qreal bulletTextOffsetPoints = 16.0;
constexpr qreal versionGapPoints = 10.0;

// Points to writer units: the 56.69-point margin gives 56.69 × 1200 / 72 ≈ 944.8.
qreal deviceUnits(qreal points)
{
    return points * resolution / pointsPerInch;
}

// Points to 96-dpi pixels: 12 points give 12 × 96 / 72 = 16.
qreal pixelUnits(qreal points)
{
    return points * pixelsPerInch / pointsPerInch;
}

const QColor caseHeadingColour = QColor::fromRgba(0xFF673AB7);

// Appends blocks to the document through one cursor, each with its own block and character format;
// used once, in order, by fill.
class ReportFlow
{
public:
    explicit ReportFlow(QTextDocument &document)
        : m_document(document)
        , m_cursor(&document)
    {}

    // Level 0 is the case title, 1 a version's publication heading, anything higher a section
    // heading, stored as heading levels 1, 2 and 3.
    void heading(int level, const QString &text)
    {
        QTextBlockFormat block;
        block.setHeadingLevel(level + 1);
        QTextCharFormat character = plain(12);
        switch (level) {
        case 0:
            block.setBottomMargin(pixelUnits(12));
            character = plain(20);
            character.setFontWeight(QFont::Bold);
            character.setForeground(caseHeadingColour);
            break;
        case 1:
            block.setTopMargin(pixelUnits(8));
            block.setBottomMargin(pixelUnits(4));
            character = plain(14);
            character.setFontWeight(QFont::Bold);
            break;
        default:
            block.setTopMargin(pixelUnits(4));
            block.setBottomMargin(pixelUnits(2));
            break;
        }
        add(block, character, text);
    }

    // The block is added first and then turned into a one-item disc list, indented by one indent
    // width on top of its left margin.
    void bullet(const QString &text)
    {
        QTextBlockFormat block;
        block.setLeftMargin(deviceUnits(bulletIndentPoints));
        block.setBottomMargin(pixelUnits(2));
        block.setAlignment(Qt::AlignLeft);
        add(block, plain(12), text);
        QTextListFormat list;
        list.setStyle(QTextListFormat::ListDisc);
        list.setIndent(1);
        m_cursor.createList(list);
    }

    // An empty block whose fixed line height sets the space between versions; the 1-point font
    // keeps the empty line from asking for more.
    void gap(qreal points)
    {
        QTextBlockFormat block;
        block.setLineHeight(pixelUnits(points), QTextBlockFormat::FixedHeight);
        add(block, plain(1), QString());
    }

private:
    QTextCharFormat plain(qreal pointSize) const
    {
        QTextCharFormat character;
        character.setFont(m_document.defaultFont());
        character.setFontPointSize(pointSize);
        character.setFontWeight(QFont::Normal);
        character.setForeground(QColor(Qt::black));
        return character;
    }

    void add(const QTextBlockFormat &block, const QTextCharFormat &character, QString text)
    {
        // A new document already holds one empty block; reformatting it for the first call avoids
        // a blank line above the case heading.
        if (m_first) {
            m_cursor.setBlockFormat(block);
            m_cursor.setBlockCharFormat(character);
            m_first = false;
        } else {
            m_cursor.insertBlock(block, character);
        }
        // A line break inside a note keeps it one bullet rather than starting a new block.
        text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        m_cursor.insertText(text, character);
    }

    QTextDocument &m_document;
    QTextCursor m_cursor;
    bool m_first = true;
};

// Writes the report's text in order: the case heading, then for each version its time, optional
// note, sender, and counted recipient and document lists, closed by a gap.
void fill(QTextDocument &document, const QString &caseName, const QList<VersionSummary> &versions)
{
    ReportFlow flow(document);
    flow.heading(0, QStringLiteral("Case: ") + caseName);
    const QString separator = QStringLiteral(" - ");
    for (const VersionSummary &version : versions) {
        flow.heading(1, QStringLiteral("Published on: ") +
                            SummaryTexts::publishedText(version.published));
        if (!version.note.isEmpty()) {
            flow.heading(2, QStringLiteral("Note:"));
            flow.bullet(version.note);
        }
        flow.heading(2, QStringLiteral("Sender:"));
        flow.bullet(version.senderName);
        flow.heading(2, QStringLiteral("Recipients: (") +
                            QString::number(version.recipientLines.size()) + QStringLiteral("):"));
        for (const VersionUserSummary &line : version.recipientLines)
            flow.bullet(line.name + separator + line.statusText);
        flow.heading(2, QStringLiteral("Documents: (") +
                            QString::number(version.documentLines.size()) + QStringLiteral("):"));
        for (const VersionDocSummary &line : version.documentLines)
            flow.bullet(line.name + separator + line.statusText);
        flow.gap(versionGapPoints);
    }
}

} // namespace

// A family with registered substitutes counts as available; otherwise the application's default
// family is used.
QString SummaryReportWriter::fontFamily()
{
    const QString family = QStringLiteral("quorvel");
    if (!QFont::substitutes(family).isEmpty())
        return family;
    return QGuiApplication::font().family();
}

QByteArray SummaryReportWriter::write(const QString &caseName,
                                      const QList<VersionSummary> &versions)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(resolution);
        writer.setTitle(QStringLiteral("Case: ") + caseName);
        writer.setCreator(QStringLiteral("quorvel"));
        const QPageSize a4(QSizeF(pageWidthPoints, pageHeightPoints), QPageSize::Point,
                           QStringLiteral("A4"), QPageSize::ExactMatch);
        writer.setPageLayout(
            QPageLayout(a4, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

        QTextDocument document;
        // Laying out against the writer makes fonts and positions use its 1200-dpi units.
        document.documentLayout()->setPaintDevice(&writer);
        QFont font(fontFamily());
        font.setPointSizeF(12);
        // Any letter spacing turns ligatures off, so that "ff" or "fi" in a name stays two
        // letters when the report's text is searched or copied. A 64th of a device unit is the
        // smallest step and invisible.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setIndentWidth(pixelUnits(bulletTextOffsetPoints));
        const qreal margin = deviceUnits(marginPoints);
        // Width 595.28 points is about 9921.3 units; minus two margins of 944.8 gives a body of
        // about 8031.7 by 12141.8.
        const QSizeF body(deviceUnits(pageWidthPoints) - 2 * margin,
                          deviceUnits(pageHeightPoints) - 2 * margin);
        // Setting a page size makes the document paginate its flow into pages of this body.
        document.setPageSize(body);
        fill(document, caseName, versions);

        QPainter painter;
        if (!painter.begin(&writer))
            throw ServiceError(QStringLiteral("The summary's PDF could not be started."));
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !writer.newPage())
                throw ServiceError(QStringLiteral("The summary's PDF could not add a page."));
            // Page n shows the flow's band from n × body height down one body height.
            const QRectF area(0, page * body.height(), body.width(), body.height());
            painter.save();
            // Moves that band to the top margin: for page 1 the flow shifts up by 12141.8 and
            // right and down by 944.8.
            painter.translate(margin, margin - area.top());
            painter.setClipRect(area);
            QAbstractTextDocumentLayout::PaintContext context;
            // A line that starts exactly at the page's end belongs to the next page only; the
            // layout would otherwise write its text here too, hidden by the clip.
            context.clip = area.adjusted(0, 0, 0, -1);
            context.palette.setColor(QPalette::Text, Qt::black);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        }
        if (!painter.end())
            throw ServiceError(QStringLiteral("The summary's PDF could not be finished."));
    }
    // An empty buffer after the writer is gone means no PDF was produced.
    if (bytes.isEmpty())
        throw ServiceError(QStringLiteral("The summary's PDF is empty."));
    return bytes;
}
