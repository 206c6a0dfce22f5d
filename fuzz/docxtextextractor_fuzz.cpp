// The DOCX text extractor over a damaged archive, or over any document part packed into one.

#include "fuzzinput.h"

#include <compare_files/readers/docxtextextractor.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qv_fuzz::quietReaderLogs();
    const QByteArray bytes = qv_fuzz::packageFromInput(data, size, {"word/document.xml"});
    (void)qv::readers::DocxTextExtractor::extract(bytes);
    return 0;
}
