// The CSV reader over arbitrary bytes, decoded as its file read decodes them.

#include "fuzzinput.h"

#include <QStringDecoder>
#include <compare_files/readers/csvreader.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qv_fuzz::quietReaderLogs();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(qv_fuzz::inputBytes(data, size));
    // The file read refuses malformed UTF-8 before parsing.
    if (decoder.hasError())
        return 0;
    const QList<qv::readers::CsvRow> rows = qv::readers::CsvReader::parse(text);
    (void)qv::readers::CsvReader::tabbedText(rows);
    return 0;
}
