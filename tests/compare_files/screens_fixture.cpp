/*
 * Helpers for the comparison screen tests. They build DOCX and XLSX archives in memory from plain
 * paragraphs or sheet rows, supply fixed labels and a comparison request, and read back what a
 * QTextDocument shows as runs of like-formatted text. They also wait for a screen to leave its
 * running state. xlsx numbers sheets, relationship ids and worksheet parts from 1 in the same
 * order, so the workbook's r:id values find their parts. The stream operators print runs and spans
 * on one line in test failure messages.
 */
#include "screens_fixture.h"

#include "zipfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <compare_files/screens/comparisonscreenframe.h>
#include <ostream>

namespace screens_test {

namespace {

const QByteArray kSheetMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                              "main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                              "officeDocument/2006/relationships\"";
const QByteArray kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Ids are rId1, rId2 and so on in list order; xlsx depends on that order to match each sheet's
// r:id.
QByteArray relationships(const QList<std::pair<QByteArray, QByteArray>> &typeAndTarget)
{
    QByteArray xml = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                     "openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const auto &[type, target] : typeAndTarget) {
        xml += "<Relationship Id=\"rId" + QByteArray::number(id++) + "\" Type=\"" + kRelTypes +
               type + "\" Target=\"" + target + "\"/>";
    }
    return xml + "</Relationships>";
}

// Converts a zero-based column to letters with no zero digit: 0 is "A", 25 is "Z". For 26, n=27
// gives 'A' and then n=1 gives another 'A', so "AA".
QByteArray columnName(int column)
{
    QByteArray name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

QByteArray sheetXml(const SheetRows &rows)
{
    QByteArray data;
    for (int row = 0; row < rows.size(); ++row) {
        const QByteArray number = QByteArray::number(row + 1);
        data += "<row r=\"" + number + "\">";
        for (int column = 0; column < rows[row].size(); ++column) {
            const QString &value = rows[row][column];
            if (value.isEmpty())
                continue;
            const QByteArray ref = columnName(column) + number;
            bool isNumber = false;
            value.toDouble(&isNumber);
            if (isNumber)
                data += "<c r=\"" + ref + "\"><v>" + value.toUtf8() + "</v></c>";
            else
                data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" +
                        value.toHtmlEscaped().toUtf8() + "</t></is></c>";
        }
        data += "</row>";
    }
    return "<?xml version=\"1.0\"?><worksheet " + kSheetMain + "><sheetData>" + data +
           "</sheetData></worksheet>";
}

} // namespace

// Each paragraph is one run with xml:space="preserve", so leading and trailing blanks survive
// extraction.
QByteArray docx(const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &paragraph : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + paragraph.toHtmlEscaped().toUtf8() +
                "</w:t></w:r></w:p>";
    const QByteArray document =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\"><w:body>" +
        body + "</w:body></w:document>";
    return readers_test::makeZip({{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                  {QStringLiteral("word/document.xml"), document}});
}

// For sheet N, the workbook lists sheetId N with r:id rIdN, and the Nth workbook relationship
// targets worksheets/sheetN.xml. That target is relative to xl/, where the part is stored.
QByteArray xlsx(const Sheets &sheets)
{
    readers_test::ZipEntries entries{
        {QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("_rels/.rels"), relationships({{"officeDocument", "xl/workbook.xml"}})}};
    QByteArray list;
    QList<std::pair<QByteArray, QByteArray>> rels;
    int number = 1;
    for (const auto &[name, rows] : sheets) {
        const QByteArray part = "worksheets/sheet" + QByteArray::number(number) + ".xml";
        rels.emplaceBack("worksheet", part);
        list += "<sheet name=\"" + name.toHtmlEscaped().toUtf8() + "\" sheetId=\"" +
                QByteArray::number(number) + "\" r:id=\"rId" + QByteArray::number(number) + "\"/>";
        entries.append({QStringLiteral("xl/") + QString::fromLatin1(part), sheetXml(rows)});
        ++number;
    }
    entries.append({QStringLiteral("xl/workbook.xml"), "<?xml version=\"1.0\"?><workbook " +
                                                           kSheetMain + "><sheets>" + list +
                                                           "</sheets></workbook>"});
    entries.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships(rels)});
    return readers_test::makeZip(entries);
}

// Fixed labels and a fixed date locale keep the expected screen text independent of translations
// and of the machine's locale.
ComparisonTexts fixedTexts()
{
    ComparisonTexts texts;
    texts.compareVersions = QStringLiteral("Comparison of");
    texts.olderVersion = QStringLiteral("Older version:");
    texts.newerVersion = QStringLiteral("Newer version:");
    texts.oldSheetsNumber = QStringLiteral("old sheets,");
    texts.newSheetsNumber = QStringLiteral("new sheets");
    texts.unequalSheets = QStringLiteral("More sheets.");
    texts.doesNotExists = QStringLiteral("is missing in");
    texts.comparisonNotPossible = QStringLiteral("No comparison.");
    texts.sheetName = QStringLiteral("Sheet:");
    texts.dateLocale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    return texts;
}

// Both versions name the same document with the given extension. Only their ids, publication times
// and files differ.
DocComparisonInfo requestFor(const QString &extension, const QString &oldFile,
                             const QString &newFile)
{
    DocComparisonInfo info;
    info.oldVersion.versionId = QStringLiteral("old");
    info.oldVersion.published =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(12, 5), Qt::UTC));
    info.newVersion.versionId = QStringLiteral("new");
    info.newVersion.published =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2026, 7, 15), QTime(8, 30), Qt::UTC));
    info.oldVersionDocument.versionDocumentId = QStringLiteral("d-old");
    info.oldVersionDocument.name = QStringLiteral("report");
    info.oldVersionDocument.extension = extension;
    info.newVersionDocument.versionDocumentId = QStringLiteral("d-new");
    info.newVersionDocument.name = QStringLiteral("report");
    info.newVersionDocument.extension = extension;
    info.oldFile = oldFile;
    info.newFile = newFile;
    return info;
}

// Joins neighbouring fragments whose colour, weight and strike-out match, so the result does not
// depend on how QTextDocument splits fragments. A newline is added with the block's format between
// blocks, never before the first.
QList<ShownRun> shownRuns(const QTextDocument *document)
{
    QList<ShownRun> runs;
    const auto add = [&runs](const QString &text, const QTextCharFormat &format) {
        const ShownRun run{text, format.foreground().color(), format.fontWeight(),
                           format.fontStrikeOut()};
        if (!runs.isEmpty() && runs.last().colour == run.colour &&
            runs.last().weight == run.weight && runs.last().struckOut == run.struckOut)
            runs.last().text += text;
        else
            runs.append(run);
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin())
            add(QStringLiteral("\n"), block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                add(fragment.text(), fragment.charFormat());
        }
    }
    return runs;
}

// Runs the event loop in 5 ms slices for up to 20 seconds. Returns false only if the screen is
// still running when time is up.
bool waitUntilShown(ComparisonScreenFrame *screen)
{
    QElapsedTimer timer;
    timer.start();
    while (screen->body() == ComparisonScreenFrame::Body::Running && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return screen->body() != ComparisonScreenFrame::Body::Running;
}

// The file is created in m_dir, and its full path is returned for use in a request.
QString Files::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Newlines and tabs are escaped so a run prints on one line, followed by its colour name, its
// weight and a struck marker if set.
std::ostream &operator<<(std::ostream &out, const ShownRun &run)
{
    QString text = run.text;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return out << '"' << text.toStdString() << "\" " << run.colour.name().toStdString() << ' '
               << run.weight << (run.struckOut ? " struck" : "");
}

} // namespace screens_test

std::ostream &operator<<(std::ostream &out, const ComparisonSpan &span)
{
    // The style's integer value indexes this array, so the names must follow the order of the
    // style values.
    static const char *const names[] = {"Insert", "Delete", "Equal", "SheetCount", "Notice"};
    QString text = span.text;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return out << names[int(span.style)] << "(\"" << text.toStdString() << "\")";
}
