// The poppler side of PdfTextExtractor, in a library of its own: poppler and the dozen libraries
// it needs are loaded only when a conversion first reads a PDF, not with every process that
// carries the conversion stand-in.

#include "pdftextreader.h"

#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace {

void quietPoppler()
{
    // poppler writes its diagnostics about damaged files to stderr; the caller gets the
    // outcome instead.
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
    });
}

} // namespace

extern "C" Q_DECL_EXPORT bool qv_pdf_text(const QByteArray *pdf, QByteArray *text, QString *error)
{
    quietPoppler();
    // load_from_raw_data reads the bytes in place: pdf outlives the document.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf->constData(), int(pdf->size())));
    if (!document) {
        *error = QStringLiteral("The file is not a readable PDF document.");
        return false;
    }
    if (document->is_locked()) {
        *error = QStringLiteral("The PDF document is protected by a password.");
        return false;
    }
    text->clear();
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (i > 0)
            text->append('\n');
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text->append(utf8.data(), qsizetype(utf8.size()));
    }
    return true;
}
