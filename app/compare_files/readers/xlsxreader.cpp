/*
 * Reads an XLSX workbook out of a zip archive into a Workbook. XlsxReader::read opens the archive
 * and hands it to XlsxPackage::read. That method follows the package relationships to the workbook
 * part, loads the shared strings and lists the sheets in workbook order. It then turns each
 * worksheet's sheetData into SheetCell values for a WorkbookSheet. Shared strings are read before
 * any sheet, because string cells hold only an index into them. Whichever step fails stores its
 * reason in m_error, and failure() wraps that reason into the message returned to the user.
 */
#include "xlsxreader.h"

#include "numbertext.h"
#include "readerslog_p.h"
#include "xmlpartreader.h"

#include <QDir>
#include <QHash>
#include <QUrl>
#include <optional>

namespace qv::readers {

namespace {

// Bounds for row numbers and column letters: rows 1 to 1048576, and columns up to 16384, which is
// "XFD", since (24 × 26 + 6) × 26 + 4 = 16384.
constexpr int kMaxRows = 1'048'576;
constexpr int kMaxColumns = 16'384;

// The type is the full URI, compared only by its last segment through isRelationshipType.
struct Relationship
{
    QString type;
    QString target; // a part name inside the package
};

using Relationships = QHash<QString, Relationship>;

// A 0-based cell position.
struct CellPosition
{
    int row = 0;
    int column = 0;
};

// "B3" gives row 2, column 1; nothing for anything that is not a cell inside the sheet limits.
std::optional<CellPosition> parseCellReference(QStringView reference)
{
    qsizetype at = 0;
    int column = 0;
    // Column letters form a base-26 number without zero, in either case: "AB" gives 1 × 26 + 2 =
    // 28, which is column 27 0-based. Only four letters are read; a fifth stops the loop and then
    // fails the digit check.
    while (at < reference.size() && at < 4) {
        const char16_t c = reference[at].unicode();
        int letter = -1;
        if (c >= u'A' && c <= u'Z')
            letter = c - u'A';
        else if (c >= u'a' && c <= u'z')
            letter = c - u'a';
        if (letter < 0)
            break;
        column = column * 26 + letter + 1;
        ++at;
    }
    if (at == 0 || column > kMaxColumns)
        return std::nullopt;
    bool ok = false;
    const QStringView digits = reference.mid(at);
    // The row part must start with a digit, so a sign or a blank before it is refused.
    if (digits.isEmpty() || !digits.front().isDigit())
        return std::nullopt;
    const int row = digits.toInt(&ok);
    // Row 0 ("A0") and rows past kMaxRows give nothing.
    if (!ok || row < 1 || row > kMaxRows)
        return std::nullopt;
    return CellPosition{row - 1, column - 1};
}

// OOXML strings write characters XML cannot hold as _xHHHH_ ("_x000D_" for a carriage return).
QString decodeEscapes(const QString &text)
{
    // Most strings hold no escape and are returned unchanged.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        // An escape needs all seven characters "_xHHHH_". With bad hex digits the underscore is
        // copied and scanning resumes at the next character.
        if (text[at] == u'_' && at + 6 < text.size() && text[at + 1] == u'x' &&
            text[at + 6] == u'_') {
            bool ok = false;
            const ushort code = QStringView(text).mid(at + 2, 4).toUShort(&ok, 16);
            if (ok) {
                result += QChar(code);
                // The decoded character is not scanned again. In "_x005F_x000D_" the first seven
                // characters decode to "_" and the rest is copied, giving "_x000D_".
                at += 7;
                continue;
            }
        }
        result += text[at];
        ++at;
    }
    return result;
}

QString partDirectory(const QString &partName)
{
    // "xl/workbook.xml" gives "xl/"; a name without a slash gives an empty directory.
    const qsizetype slash = partName.lastIndexOf(u'/');
    return slash < 0 ? QString() : partName.left(slash + 1);
}

QString relationshipsPartFor(const QString &partName)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A root part "a.xml" gives
    // "_rels/a.xml.rels", because mid(0) keeps the whole name.
    const qsizetype slash = partName.lastIndexOf(u'/');
    return partDirectory(partName) + QLatin1String("_rels/") + partName.mid(slash + 1) +
           QLatin1String(".rels");
}

bool isRelationshipType(const QString &type, QLatin1String kind)
{
    // Only the type's last path segment is compared, so ".../relationships/worksheet" matches
    // "worksheet" whatever namespace precedes it.
    return type.endsWith(QLatin1Char('/') + kind);
}

class XlsxPackage
{
public:
    XlsxPackage(ZipArchive archive, const XlsxReader::Limits &limits)
        : m_zip(std::move(archive))
        , m_limits(limits)
    {}

    ReadResult<Workbook> read()
    {
        // Used when the package has no root relationships part; an officeDocument relationship
        // there replaces it.
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        if (m_zip.contains(QStringLiteral("_rels/.rels"))) {
            std::optional<Relationships> root = readRelationships(QString());
            if (!root)
                return failure();
            for (const Relationship &relationship : std::as_const(*root)) {
                if (isRelationshipType(relationship.type, QLatin1String("officeDocument")))
                    workbookPart = relationship.target;
            }
        }
        if (!m_zip.contains(workbookPart)) {
            m_error = QStringLiteral("the workbook part %1 is missing").arg(workbookPart);
            return failure();
        }
        std::optional<Relationships> relationships = readRelationships(workbookPart);
        if (!relationships)
            return failure();
        // Strings are loaded before any sheet is read, since readCellValue indexes
        // m_sharedStrings.
        for (const Relationship &relationship : std::as_const(*relationships)) {
            if (isRelationshipType(relationship.type, QLatin1String("sharedStrings")) &&
                !readSharedStrings(relationship.target))
                return failure();
        }

        std::optional<QList<std::pair<QString, QString>>> listed = readSheetList(workbookPart);
        if (!listed)
            return failure();
        Workbook workbook;
        // Sheets come in the order workbook.xml lists them. Each id is looked up among the
        // workbook part's relationships.
        for (const auto &[name, id] : std::as_const(*listed)) {
            const auto relationship = relationships->constFind(id);
            if (relationship == relationships->constEnd()) {
                m_error = QStringLiteral("the sheet '%1' has no part").arg(name);
                return failure();
            }
            if (!isRelationshipType(relationship->type, QLatin1String("worksheet")))
                continue; // chart and dialog sheets hold no cells
            // Only worksheets are checked for duplicate names, and the comparison is exact, so
            // names that differ only in case both pass.
            if (workbook.sheet(name)) {
                m_error = QStringLiteral("two sheets are named '%1'").arg(name);
                return failure();
            }
            std::optional<WorkbookSheet> sheet = readSheet(name, relationship->target);
            if (!sheet)
                return failure();
            workbook.appendSheet(std::move(*sheet));
        }
        // A workbook whose sheets are all chart or dialog sheets also fails here.
        if (workbook.sheetCount() == 0) {
            m_error = QStringLiteral("the workbook has no sheets");
            return failure();
        }
        return ReadResult<Workbook>::success(std::move(workbook));
    }

private:
    ReadResult<Workbook> failure() const
    {
        // For example: "The file is not a readable XLSX workbook: the workbook has no sheets."
        const QString error =
            QStringLiteral("The file is not a readable XLSX workbook: ") + m_error + u'.';
        qCWarning(lcFileReaders).noquote() << error;
        return ReadResult<Workbook>::failure(error);
    }

    std::optional<QByteArray> readPart(const QString &partName)
    {
        ReadResult<QByteArray> part = m_zip.read(partName);
        if (!part.ok()) {
            // The archive's own error text becomes the reason.
            m_error = part.error();
            return std::nullopt;
        }
        return std::move(part).value();
    }

    bool failedXml(const XmlPartReader &xml)
    {
        if (!xml.hasError())
            return false;
        m_error = xml.errorText();
        return true;
    }

    // The relationships of a part ("" for the package itself), targets resolved to part names.
    std::optional<Relationships> readRelationships(const QString &sourcePart)
    {
        // The package's own relationships live at "_rels/.rels". A part's relationships live in
        // the _rels folder of its directory.
        const QString partName =
            sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPartFor(sourcePart);
        const std::optional<QByteArray> bytes = readPart(partName);
        if (!bytes)
            return std::nullopt;
        Relationships relationships;
        XmlPartReader xml(partName, *bytes);
        while (!xml.atEnd()) {
            xml.next();
            if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // External targets point outside the package and are left out.
            if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            // Targets are percent-encoded: "sheet%201.xml" becomes "sheet 1.xml".
            const QString target = QUrl::fromPercentEncoding(
                attributes.value(QLatin1String("Target")).toString().toUtf8());
            // A leading slash makes the target package-absolute. Otherwise it is relative to the
            // source part's directory: "worksheets/sheet1.xml" from "xl/workbook.xml" becomes
            // "xl/worksheets/sheet1.xml", and cleanPath folds any "..".
            const QString resolved = target.startsWith(u'/')
                                         ? target.mid(1)
                                         : QDir::cleanPath(partDirectory(sourcePart) + target);
            // Keyed by Id; a repeated Id replaces the earlier entry.
            relationships.insert(
                attributes.value(QLatin1String("Id")).toString(),
                Relationship{attributes.value(QLatin1String("Type")).toString(), resolved});
        }
        if (failedXml(xml))
            return std::nullopt;
        return relationships;
    }

    // The text of a string item (<si> or <is>): plain or rich text, without phonetic guides.
    static QString readStringItem(XmlPartReader &xml)
    {
        QString text;
        // A direct <t> child holds text itself, and each <r> run may hold <t> children; every
        // other child is skipped.
        while (xml.nextChildElement()) {
            if (xml.name() == QLatin1String("t")) {
                text += xml.readText();
            } else if (xml.name() == QLatin1String("r")) {
                while (xml.nextChildElement()) {
                    if (xml.name() == QLatin1String("t"))
                        text += xml.readText();
                    else
                        xml.skipElement();
                }
            } else {
                xml.skipElement();
            }
        }
        // Escapes are decoded once, over the joined text.
        return decodeEscapes(text);
    }

    bool readSharedStrings(const QString &partName)
    {
        const std::optional<QByteArray> bytes = readPart(partName);
        if (!bytes)
            return false;
        XmlPartReader xml(partName, *bytes);
        while (!xml.atEnd()) {
            xml.next();
            // Every <si> is appended, an empty one too, so each string's index is its position in
            // the part.
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                m_sharedStrings.append(readStringItem(xml));
        }
        return !failedXml(xml);
    }

    // Sheet names with their relationship ids, in workbook order.
    std::optional<QList<std::pair<QString, QString>>> readSheetList(const QString &partName)
    {
        const std::optional<QByteArray> bytes = readPart(partName);
        if (!bytes)
            return std::nullopt;
        QList<std::pair<QString, QString>> sheets;
        XmlPartReader xml(partName, *bytes);
        while (!xml.atEnd()) {
            xml.next();
            if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
                continue;
            QString name;
            QString id;
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                // The name attribute must be unqualified. The id attribute must sit in a namespace
                // whose URI contains "relationships". A missing attribute stays empty.
                if (attribute.name() == QLatin1String("name") && attribute.namespaceUri().isEmpty())
                    name = attribute.value().toString();
                else if (attribute.name() == QLatin1String("id") &&
                         attribute.namespaceUri().contains(QLatin1String("relationships")))
                    id = attribute.value().toString();
            }
            sheets.append({name, id});
        }
        if (failedXml(xml))
            return std::nullopt;
        return sheets;
    }

    std::optional<WorkbookSheet> readSheet(const QString &sheetName, const QString &partName)
    {
        const std::optional<QByteArray> bytes = readPart(partName);
        if (!bytes)
            return std::nullopt;
        XmlPartReader xml(partName, *bytes);
        std::vector<SheetCell> cells;
        while (!xml.atEnd()) {
            xml.next();
            // Only the first sheetData is read. Parsing stops there, so anything after it in the
            // part is not examined.
            if (xml.isStartElement() && xml.name() == QLatin1String("sheetData")) {
                readSheetData(xml, cells);
                break;
            }
        }
        if (failedXml(xml))
            return std::nullopt;
        WorkbookSheet sheet(sheetName, std::move(cells));
        // The limit applies to the grid, not to the number of cells: a single cell at XFD1048576
        // makes a grid of 1048576 × 16384 cells.
        if (sheet.gridSize() > m_limits.maxSheetCells) {
            m_error = QStringLiteral("the sheet '%1' is too large to compare (%2 rows, %3 columns)")
                          .arg(sheetName, QString::number(sheet.rowCount()),
                               QString::number(sheet.columnCount()));
            return std::nullopt;
        }
        return sheet;
    }

    void readSheetData(XmlPartReader &xml, std::vector<SheetCell> &cells)
    {
        // A row without r follows the previous row, so starting at -1 makes a first such row row
        // 0.
        int row = -1;
        while (xml.nextChildElement()) {
            if (xml.name() != QLatin1String("row")) {
                xml.skipElement();
                continue;
            }
            const QStringView number = xml.attributes().value(QLatin1String("r"));
            if (number.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                row = number.toInt(&ok) - 1;
                if (!ok || row < 0 || row >= kMaxRows) {
                    xml.raiseError(QStringLiteral("invalid row number '%1'").arg(number));
                    return;
                }
            }
            // The column restarts for each row. A cell without r takes the column after the
            // previous cell, whether or not that cell had a reference.
            int column = -1;
            while (xml.nextChildElement()) {
                if (xml.name() != QLatin1String("c")) {
                    xml.skipElement();
                    continue;
                }
                SheetCell cell;
                const QStringView reference = xml.attributes().value(QLatin1String("r"));
                if (reference.isEmpty()) {
                    cell.row = row;
                    cell.column = ++column;
                    // The check comes after the increment, so the 16385th unreferenced cell in a
                    // row fails.
                    if (column >= kMaxColumns) {
                        xml.raiseError(QStringLiteral("too many cells in row %1").arg(row + 1));
                        return;
                    }
                } else if (const std::optional<CellPosition> position =
                               parseCellReference(reference)) {
                    // A reference wins over the enclosing row's number, so a cell can land in a
                    // different row than its <row>.
                    cell.row = position->row;
                    cell.column = position->column;
                    column = position->column;
                } else {
                    xml.raiseError(QStringLiteral("invalid cell reference '%1'").arg(reference));
                    return;
                }
                // readCellValue can raise an error for a missing shared string. The cell is then
                // dropped and reading stops.
                cell.value = readCellValue(xml);
                if (xml.hasError())
                    return;
                // A cell with no value is still kept, so it widens the grid.
                cells.push_back(std::move(cell));
            }
        }
    }

    std::optional<CellValue> readCellValue(XmlPartReader &xml)
    {
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        std::optional<QString> stored;
        std::optional<QString> inlineText;
        // Of repeated <v> or <is> elements, the last one counts.
        while (xml.nextChildElement()) {
            if (xml.name() == QLatin1String("v"))
                stored = xml.readText();
            else if (xml.name() == QLatin1String("is"))
                inlineText = readStringItem(xml);
            else
                xml.skipElement(); // formula, extensions
        }
        // An inline string ignores any <v>, and without <is> the cell has no value.
        if (type == QLatin1String("inlineStr")) {
            if (!inlineText)
                return std::nullopt;
            return CellValue{CellValue::Type::Text, *inlineText};
        }
        if (!stored)
            return std::nullopt;
        if (type == QLatin1String("s")) {
            bool ok = false;
            // The stored value is an index into m_sharedStrings. An index out of range raises an
            // error that stops reading the sheet.
            const int index = stored->trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= m_sharedStrings.size()) {
                xml.raiseError(QStringLiteral("shared string '%1' does not exist").arg(*stored));
                return std::nullopt;
            }
            return CellValue{CellValue::Type::Text, m_sharedStrings.at(index)};
        }
        if (type == QLatin1String("b")) {
            // Boolean values other than "0" or "1" are kept as text.
            if (*stored == QLatin1String("1"))
                return CellValue{CellValue::Type::Boolean, QStringLiteral("TRUE")};
            if (*stored == QLatin1String("0"))
                return CellValue{CellValue::Type::Boolean, QStringLiteral("FALSE")};
            return CellValue{CellValue::Type::Text, *stored};
        }
        if (type == QLatin1String("e"))
            return CellValue{CellValue::Type::Error, *stored};
        // "str" and "d" values are kept as written, without conversion.
        if (type == QLatin1String("str") || type == QLatin1String("d"))
            return CellValue{CellValue::Type::Text, *stored};
        // "n" or no type: a number.
        if (std::optional<QString> number = NumberText::fromText(stored->trimmed()))
            return CellValue{CellValue::Type::Number, *number};
        // Unknown types take the number path too. A value that fromText rejects is kept as the
        // stored text, untrimmed.
        return CellValue{CellValue::Type::Text, *stored};
    }

    ZipArchive m_zip;
    XlsxReader::Limits m_limits;
    // Filled in <si> order by readSharedStrings before any sheet is read.
    QStringList m_sharedStrings;
    // Reason for the latest failure, read by failure().
    QString m_error;
};

} // namespace

ReadResult<Workbook> XlsxReader::read(const QByteArray &bytes, const Limits &limits)
{
    // The archive limits apply while opening. limits.maxSheetCells is checked later, for each
    // sheet.
    ReadResult<ZipArchive> archive = ZipArchive::open(bytes, limits.archive);
    if (!archive.ok()) {
        const QString error =
            QStringLiteral("The file is not a readable XLSX workbook: ") + archive.error() + u'.';
        qCWarning(lcFileReaders).noquote() << error;
        return ReadResult<Workbook>::failure(error);
    }
    // The package takes over the archive, and its read() does all further checks.
    return XlsxPackage(std::move(archive).value(), limits).read();
}

} // namespace qv::readers
