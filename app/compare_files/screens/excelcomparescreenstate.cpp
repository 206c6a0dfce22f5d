/*
 * Compares two XLSX workbooks in the worker pool: both are read, a span states both sheet counts,
 * and each sheet of the older book is compared with the newer sheet of the same name through
 * DiffSpans, or noted when that sheet is missing.
 */
#include "excelcomparescreenstate.h"

#include "comparisonworker.h"
#include "diffspans.h"

#include <compare_files/readers/localfile.h>
#include <compare_files/readers/xlsxreader.h>

using qv::readers::LocalFile;
using qv::readers::ReadResult;
using qv::readers::Workbook;
using qv::readers::WorkbookSheet;
using qv::readers::XlsxReader;

namespace {

ReadResult<Workbook> readWorkbook(const QString &path)
{
    const auto bytes = LocalFile::readBytes(path);
    if (!bytes.ok())
        return ReadResult<Workbook>::failure(bytes.error());
    return XlsxReader::read(bytes.value());
}

// The label and sheet name are part of the compared text, so each sheet comparison opens with a
// heading that is the same on both sides.
QString sheetText(const ComparisonTexts &texts, const WorkbookSheet &sheet)
{
    return QStringLiteral("\n\n") + texts.sheetName + QLatin1Char(' ') + sheet.name() +
           QStringLiteral("\n\n") + sheet.tabbedText();
}

} // namespace

ExcelCompareScreenState::ExcelCompareScreenState(DocComparisonInfo info)
    : m_info(std::move(info))
{}

QCoro::Task<ComparisonOutcome> ExcelCompareScreenState::highlightTextDifferences() const
{
    return ComparisonWorker::run(
        [info = m_info, texts = ComparisonTexts::current()] { return compare(info, texts); });
}

ComparisonOutcome ExcelCompareScreenState::compare(const DocComparisonInfo &info,
                                                   const ComparisonTexts &texts)
{
    const auto newer = readWorkbook(info.newFile);
    if (!newer.ok())
        return ComparisonOutcome::failed(newer.error());
    const auto older = readWorkbook(info.oldFile);
    if (!older.ok())
        return ComparisonOutcome::failed(older.error());
    const Workbook &oldBook = older.value();
    const Workbook &newBook = newer.value();

    ComparisonSpans spans;
    // With 3 older and 4 newer sheets this reads "3 <oldSheetsNumber> 4 <newSheetsNumber>"
    // followed by a line break.
    spans.append({ComparisonSpan::Style::SheetCount,
                  QString::number(oldBook.sheetCount()) + QLatin1Char(' ') + texts.oldSheetsNumber +
                      QLatin1Char(' ') + QString::number(newBook.sheetCount()) + QLatin1Char(' ') +
                      texts.newSheetsNumber + QLatin1Char('\n')});

    // A newer book with more sheets gets only a notice and no sheet is compared; with equal or
    // fewer sheets, those of the older book are visited in its order.
    if (newBook.sheetCount() > oldBook.sheetCount()) {
        spans.append({ComparisonSpan::Style::Notice,
                      QLatin1Char('\n') + texts.unequalSheets + QLatin1Char('\n')});
    } else {
        const QVVersionDocument &document = info.newVersionDocument;
        // Sheets that exist only in the newer book are never visited.
        for (const WorkbookSheet &oldSheet : oldBook.sheets()) {
            const WorkbookSheet *newSheet = newBook.sheet(oldSheet.name());
            if (!newSheet) {
                // The notice names the missing sheet and the newer document as name.extension.
                spans.append({ComparisonSpan::Style::Notice,
                              QStringLiteral("\n\n '") + oldSheet.name() + QStringLiteral("' ") +
                                  texts.doesNotExists + QStringLiteral(" '") + document.name +
                                  QLatin1Char('.') + document.extension + QStringLiteral("'. ") +
                                  texts.comparisonNotPossible + QLatin1Char('\n')});
                continue;
            }
            spans.append(
                DiffSpans::compare(sheetText(texts, oldSheet), sheetText(texts, *newSheet)));
        }
    }
    return ComparisonOutcome::ready({texts.heading(info), spans});
}
