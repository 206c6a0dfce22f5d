/*
 * Tests XlsxReader against ZIP packages built in memory. workbookEntries assembles the content
 * types, the package and workbook relationships, the workbook part, the sheet parts and optional
 * shared strings, and makeZip packs them. One test reads a rich workbook and checks sheet order,
 * value types, grid size and tabbed text. Others check that the workbook is found without package
 * relationships, and the error text for each kind of damaged or oversized input. The last builds a
 * WorkbookSheet straight from cells, where a later cell at one position replaces an earlier one.
 */
#include "zipfixture.h"

#include <compare_files/readers/xlsxreader.h>
#include <gtest/gtest.h>

using qv::readers::CellValue;
using qv::readers::SheetCell;
using qv::readers::Workbook;
using qv::readers::WorkbookSheet;
using qv::readers::XlsxReader;
using readers_test::makeZip;
using readers_test::ZipEntries;

namespace {

// Namespace attributes for the spreadsheet root elements; the r prefix is what each sheet's r:id
// attribute in the workbook part resolves against.
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships\"";
// Joined with a short type such as worksheet or sharedStrings to form each relationship's full
// Type URI.
const QByteArray kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Ids are numbered from rId1 in list order, so the n-th entry gets rIdn. workbookEntries relies on
// this when it writes r:id for each sheet.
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

// The dimension always says A1, yet the tests expect grids such as 5 by 6. So the reader sizes a
// sheet from the cells it finds, and must pass over the dimension and pageMargins elements around
// sheetData.
QByteArray sheetXml(const QByteArray &rows)
{
    return "<?xml version=\"1.0\"?><worksheet " + kMain + "><dimension ref=\"A1\"/><sheetData>" +
           rows + "</sheetData><pageMargins left=\"0.7\"/></worksheet>";
}

// A package with the given sheets (name, part XML) and shared strings; sheets named "chart:"
// become chart sheets.
ZipEntries workbookEntries(const QList<std::pair<QByteArray, QByteArray>> &sheets,
                           const QByteArray &sharedStrings = QByteArray())
{
    QByteArray list;
    QList<std::pair<QByteArray, QByteArray>> rels;
    ZipEntries entries{
        {QStringLiteral("[Content_Types].xml"), "<Types/>"},
        {QStringLiteral("_rels/.rels"), relationships({{"officeDocument", "xl/workbook.xml"}})}};
    // One counter numbers the part file, the sheetId and the r:id. These match the ids that
    // relationships() assigns because the sheets enter rels before the sharedStrings and styles
    // entries.
    int number = 1;
    for (const auto &[name, xml] : sheets) {
        // A name such as chart:C yields a chartsheet part and relationship, and the sheet name C
        // once the six-character prefix is dropped.
        const bool chart = name.startsWith("chart:");
        const QByteArray part = (chart ? "chartsheets/sheet" : "worksheets/sheet") +
                                QByteArray::number(number) + ".xml";
        rels.emplaceBack(chart ? "chartsheet" : "worksheet", part);
        list += "<sheet name=\"" + (chart ? name.mid(6) : name) + "\" sheetId=\"" +
                QByteArray::number(number) + "\" r:id=\"rId" + QByteArray::number(number) + "\"/>";
        entries.append({QStringLiteral("xl/") + QString::fromLatin1(part), xml});
        ++number;
    }
    // A default, null array leaves out the shared strings part and its relationship. An empty but
    // non-null one still writes an empty sst element.
    if (!sharedStrings.isNull()) {
        // This target is an absolute package path, while the sheet targets are relative to xl/, so
        // the reader has to resolve both forms.
        rels.emplaceBack("sharedStrings", "/xl/sharedStrings.xml");
        entries.append({QStringLiteral("xl/sharedStrings.xml"),
                        "<?xml version=\"1.0\"?><sst " + kMain + ">" + sharedStrings + "</sst>"});
    }
    // A styles relationship is listed, but no styles part is ever added. The tests still expect
    // success, so the reader does not require every related part to exist.
    rels.emplaceBack("styles", "styles.xml");
    entries.append({QStringLiteral("xl/workbook.xml"), "<?xml version=\"1.0\"?><workbook " + kMain +
                                                           "><sheets>" + list +
                                                           "</sheets></workbook>"});
    entries.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships(rels)});
    return entries;
}

// Expected values compare as type plus text, so numbers are given in the reader's normalised form;
// for example, the stored 1.50 is expected as 1.5.
CellValue textValue(const char16_t *text)
{
    return CellValue{CellValue::Type::Text, QString::fromUtf16(text)};
}
CellValue numberValue(const char *text)
{
    return CellValue{CellValue::Type::Number, QString::fromLatin1(text)};
}

} // namespace

TEST(XlsxReader, ReadsSheetsInWorkbookOrderWithTheirValues)
{
    // Three shared strings: plain text; rich text split over two runs with a phonetic rPh guide;
    // and text with _xHHHH_ escapes. The expectations show the runs joined and the guide text
    // dropped. _x000D_ becomes a carriage return, and _x005F_ becomes an underscore, so
    // _x005F_x0041_ stays as _x0041_.
    const QByteArray shared = "<si><t>plain</t></si>"
                              "<si><r><rPr><b/></rPr><t>rich </t></r><r><t>text</t></r>"
                              "<rPh sb=\"0\" eb=\"1\"><t>guide</t></rPh></si>"
                              "<si><t>line_x000D_end _x005F_x0041_</t></si>";
    const QByteArray data = sheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1.50</v></c><c r=\"B2\" t=\"n\"><v>42</v></c>"
        "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"b\"><v>0</v></c>"
        "<c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c></row>"
        // Row 3 has no cells; row 4 has a formula, an inline string and a styled empty cell.
        "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>A1&amp;B1</f><v>plainrich text</v></c>"
        "<c r=\"B4\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"F4\" s=\"3\"/></row>"
        // Cells and rows without references follow the one before; a cell out of order.
        "<row><c><v>1E-3</v></c><c><v>0.30000000000000004</v></c><c r=\"E5\"><v>5</v></c>"
        "<c r=\"D5\"><v>4</v></c></row>");
    // A worksheet with no rows gives a 0 by 0 sheet and empty tabbed text.
    const QByteArray empty = sheetXml(QByteArray());
    // The chart sheet sits between the two worksheets and is skipped, so the second entry of
    // sheets() is Empty.
    const ZipEntries entries = workbookEntries(
        {{"Data", data}, {"chart:Chart", "<chartsheet/>"}, {"Empty", empty}}, shared);

    const auto read = XlsxReader::read(makeZip(entries));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    const Workbook &workbook = read.value();
    EXPECT_EQ(workbook.sheetNames(),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Empty")}));

    const WorkbookSheet &sheet = workbook.sheets().at(0);
    // The last row is 5, from the unreferenced row that follows row 4. There are six columns
    // because F4, the sixth column, has a style but no value.
    EXPECT_EQ(sheet.rowCount(), 5);
    EXPECT_EQ(sheet.columnCount(), 6);
    EXPECT_EQ(sheet.cell(0, 1), textValue(u"rich text"));
    EXPECT_EQ(sheet.cell(0, 2), textValue(u"line\rend _x0041_"));
    EXPECT_EQ(sheet.cell(1, 0), numberValue("1.5"));
    // The boolean 1 reads as TRUE, and the tabbed text shows that 0 reads as FALSE.
    EXPECT_EQ(sheet.cell(1, 2), (CellValue{CellValue::Type::Boolean, QStringLiteral("TRUE")}));
    EXPECT_EQ(sheet.cell(1, 4), (CellValue{CellValue::Type::Error, QStringLiteral("#DIV/0!")}));
    EXPECT_EQ(sheet.cell(3, 0), textValue(u"plainrich text"));
    EXPECT_EQ(sheet.cell(3, 5), std::nullopt); // a cell without value still widens the grid
    // Row 3 has no cells, so it comes back as six empty entries, as wide as the sheet.
    EXPECT_EQ(sheet.row(2), QList<std::optional<CellValue>>(6));
    // The fifth row has no r, so it follows row 4. Its first two cells have no r and take A5 and
    // B5. E5 and D5 land by their references even though they are out of order. 1E-3 reads as
    // 0.001, while the long decimal is kept digit for digit.
    EXPECT_EQ(sheet.row(4), (QList<std::optional<CellValue>>{
                                numberValue("0.001"), numberValue("0.30000000000000004"),
                                std::nullopt, numberValue("4"), numberValue("5"), std::nullopt}));
    // Each row starts with a newline; a cell with a value is followed by one tab and an empty cell
    // by two. Row 1 is three values, each with a tab, then three empty cells giving six tabs. Row
    // 3's six empty cells give twelve tabs.
    EXPECT_EQ(sheet.tabbedText(),
              QString::fromUtf16(u"\nplain\trich text\tline\rend _x0041_\t\t\t\t\t\t\t"
                                 u"\n1.5\t42\tTRUE\tFALSE\t#DIV/0!\t\t\t"
                                 u"\n\t\t\t\t\t\t\t\t\t\t\t\t"
                                 u"\nplainrich text\tinline\t\t\t\t\t\t\t\t\t"
                                 u"\n0.001\t0.30000000000000004\t\t\t4\t5\t\t\t"));

    const WorkbookSheet &second = workbook.sheets().at(1);
    EXPECT_EQ(second.rowCount(), 0);
    EXPECT_EQ(second.columnCount(), 0);
    EXPECT_EQ(second.tabbedText(), QString());
}

// Without _rels/.rels, the reader falls back to xl/workbook.xml, the same default path named in
// the no-workbook-part error.
TEST(XlsxReader, FindsTheWorkbookWithoutPackageRelationships)
{
    ZipEntries entries = workbookEntries(
        {{"Only",
          sheetXml("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c></row>")}});
    entries.removeIf([](const auto &entry) { return entry.first == QLatin1String("_rels/.rels"); });
    const auto read = XlsxReader::read(makeZip(entries));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    // Row 1 has two empty cells (four tabs). Row 2 has an empty A (two tabs) and then x with its
    // tab.
    EXPECT_EQ(read.value().sheet(QStringLiteral("Only"))->tabbedText(),
              QStringLiteral("\n\t\t\t\t\n\t\tx\t"));
}

TEST(XlsxReader, RefusesDamagedWorkbooks)
{
    const QByteArray oneCell = sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const auto zip = [](const ZipEntries &entries) {
        return makeZip(entries);
    };
    ZipEntries missingSheet = workbookEntries({{"S", oneCell}});
    // Only the sheet part's name contains sheet1, so its relationship and the workbook's sheet
    // entry remain and point at a missing part.
    missingSheet.removeIf([](const auto &e) { return e.first.contains(QLatin1String("sheet1")); });
    // The truncated case cuts 30 bytes off this archive, losing the trailing ZIP directory
    // records.
    const QByteArray good = zip(workbookEntries({{"S", oneCell}}));
    XlsxReader::Limits small;
    // K11 in the case below needs 11 by 11 = 121 cells, over this cap of 100.
    small.maxSheetCells = 100;
    // Each part fits, all of them together do not.
    XlsxReader::Limits smallTotal;
    // Each padded sheet holds 3 KB of text, so either fits under 4 KB, but two sheets plus the
    // other parts do not.
    smallTotal.archive.maxTotalBytes = 4 * 1024;
    const QByteArray padded = sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                       QByteArray(3 * 1024, 'p') + "</t></is></c></row>");

    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *errorPart;
        XlsxReader::Limits limits;
    };
    // Cases left with {} use the reader's default limits. XFE is one column past XFD, the 16384th
    // column, so XFE1 fails as a reference. XFD1048576 is a valid reference but fails the default
    // size limit. The entity bomb is refused for its DOCTYPE, before anything expands.
    const Case cases[] = {
        {"not a ZIP archive",
         QByteArray("an old binary workbook"),
         "not a readable ZIP archive",
         {}},
        {"truncated archive", good.left(good.size() - 30), "not a readable ZIP archive", {}},
        {"no workbook part",
         zip({{QStringLiteral("a.txt"), "x"}}),
         "the workbook part xl/workbook.xml is missing",
         {}},
        {"workbook part named but absent",
         zip({{QStringLiteral("_rels/.rels"), relationships({{"officeDocument", "xl/book.xml"}})}}),
         "the workbook part xl/book.xml is missing",
         {}},
        {"no sheets", zip(workbookEntries({})), "the workbook has no sheets", {}},
        {"only a chart sheet",
         zip(workbookEntries({{"chart:C", "<chartsheet/>"}})),
         "the workbook has no sheets",
         {}},
        {"two sheets of one name",
         zip(workbookEntries({{"S", oneCell}, {"S", oneCell}})),
         "two sheets are named 'S'",
         {}},
        {"missing sheet part",
         zip(missingSheet),
         "the part xl/worksheets/sheet1.xml is missing",
         {}},
        {"shared string out of range",
         zip(workbookEntries({{"S", sheetXml("<row><c t=\"s\"><v>3</v></c></row>")}},
                             "<si><t>a</t></si>")),
         "shared string '3' does not exist",
         {}},
        {"invalid cell reference",
         zip(workbookEntries({{"S", sheetXml("<row><c r=\"1A\"><v>1</v></c></row>")}})),
         "invalid cell reference '1A'",
         {}},
        {"cell beyond the last column",
         zip(workbookEntries({{"S", sheetXml("<row><c r=\"XFE1\"><v>1</v></c></row>")}})),
         "invalid cell reference 'XFE1'",
         {}},
        {"huge dimensions",
         zip(workbookEntries({{"S", sheetXml("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v>"
                                             "</c></row>")}})),
         "the sheet 'S' is too large to compare (1048576 rows, 16384 columns)",
         {}},
        {"over a smaller cell limit",
         zip(workbookEntries({{"S", sheetXml("<row r=\"11\"><c r=\"K11\"><v>1</v></c></row>")}})),
         "too large to compare (11 rows, 11 columns)", small},
        {"parts over the total cap", zip(workbookEntries({{"S", padded}, {"T", padded}})),
         "its parts unpack to more than 4 KB", smallTotal},
        {"broken sheet XML",
         zip(workbookEntries({{"S", "<worksheet><sheetData><row>"}})),
         "the part xl/worksheets/sheet1.xml is damaged",
         {}},
        {"entity expansion bomb",
         zip(workbookEntries({{"S", readers_test::entityBomb("x")}})),
         "document type declarations are not accepted",
         {}},
    };
    // Every error must start with the common prefix and contain the case's fragment. Fragments can
    // be partial, as in the cell-limit case, which leaves out the sheet name.
    for (const Case &c : cases) {
        const auto read = XlsxReader::read(c.bytes, c.limits);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_TRUE(
            read.error().startsWith(QStringLiteral("The file is not a readable XLSX workbook: ")))
            << c.name << ": " << read.error().toStdString();
        EXPECT_TRUE(read.error().contains(QString::fromLatin1(c.errorPart)))
            << c.name << ": " << read.error().toStdString();
    }
}

TEST(WorkbookSheet, ShortRowsEndInPairsOfTabs)
{
    // SheetCell takes a zero-based row and column. The grid is 3 by 3 from the largest indices,
    // and the later "new" at row 2 column 0 replaces "old".
    const WorkbookSheet sheet(QStringLiteral("S"),
                              {SheetCell{0, 2, numberValue("3")}, SheetCell{0, 0, textValue(u"a")},
                               SheetCell{2, 0, textValue(u"old")},
                               SheetCell{2, 0, textValue(u"new")}});
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.columnCount(), 3);
    // Row 0 is a, an empty cell and 3. Row 1 is three empty cells, or six tabs. Row 2 is new
    // followed by two empty cells, or five tabs in all.
    EXPECT_EQ(sheet.tabbedText(), QStringLiteral("\na\t\t\t3\t\n\t\t\t\t\t\t\nnew\t\t\t\t\t"));
}
