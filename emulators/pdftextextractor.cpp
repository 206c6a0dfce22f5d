#include "pdftextextractor.h"

#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace qv::emulators {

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

std::optional<QByteArray> PdfTextExtractor::extract(const QByteArray &pdf, QString *error)
{
    quietPoppler();
    // load_from_raw_data reads the bytes in place: pdf outlives the document.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!document) {
        if (error)
            *error = QStringLiteral("The file is not a readable PDF document.");
        return std::nullopt;
    }
    if (document->is_locked()) {
        if (error)
            *error = QStringLiteral("The PDF document is protected by a password.");
        return std::nullopt;
    }
    QByteArray text;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (i > 0)
            text.append('\n');
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.data(), qsizetype(utf8.size()));
    }
    return text;
}

} // namespace qv::emulators
