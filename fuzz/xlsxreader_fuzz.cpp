// The XLSX reader over a damaged archive, or over any workbook parts packed into one; each
// sheet read is laid out the way the comparison shows it.

#include "fuzzinput.h"

#include <compare_files/readers/xlsxreader.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qv_fuzz::quietReaderLogs();
    const QByteArray bytes = qv_fuzz::packageFromInput(
        data, size,
        {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
         "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"});
    const qv::readers::ReadResult<qv::readers::Workbook> workbook =
        qv::readers::XlsxReader::read(bytes);
    if (!workbook.ok())
        return 0;
    for (const qv::readers::WorkbookSheet &sheet : workbook.value().sheets())
        (void)sheet.tabbedText();
    return 0;
}
