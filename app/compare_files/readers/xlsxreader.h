#pragma once

#include "readresult.h"
#include "workbook.h"
#include "ziparchive.h"

#include <QByteArray>

namespace qv::readers {

/// Reads the cell values of an XLSX workbook.
///
/// The worksheets come in the order the workbook lists them (hidden ones too; chart and dialog
/// sheets have no cells and are left out). Cell values: shared and inline strings (rich text
/// runs joined, phonetic guides left out, _xHHHH_ escapes decoded), numbers in NumberText's
/// form, booleans as "TRUE" and "FALSE", error codes, and the stored result of a formula.
/// Styles are not read, so a date shows as its serial number.
class XlsxReader
{
public:
    struct Limits
    {
        ZipArchive::Limits archive;
        /// Rows times columns of one sheet; larger sheets are refused rather than laid out.
        qint64 maxSheetCells = 10'000'000;
    };

    /// The workbook, or an error when the bytes are not an XLSX workbook, it is damaged, has no
    /// worksheet, has two sheets of one name or a sheet over the limit.
    static ReadResult<Workbook> read(const QByteArray &bytes, const Limits &limits);
    static ReadResult<Workbook> read(const QByteArray &bytes) { return read(bytes, Limits()); }
};

} // namespace qv::readers
