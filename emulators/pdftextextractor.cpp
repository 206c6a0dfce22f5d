#include "pdftextextractor.h"

#include "pdftextreader.h"

#include <dlfcn.h>
#include <mutex>

namespace qv::emulators {

namespace {

// Loaded from here rather than through QLibrary, so that the search follows the run path of
// the program that carries this code, as for a linked library; once loaded it stays for the
// life of the process.
struct PdfTextLibrary
{
    QvPdfTextFunction read = nullptr;
    QString failure;
};

const PdfTextLibrary &pdfTextLibrary()
{
    static PdfTextLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        void *handle = dlopen("libqv_pdftext.so", RTLD_NOW | RTLD_LOCAL);
        if (handle)
            library.read = reinterpret_cast<QvPdfTextFunction>(dlsym(handle, qvPdfTextSymbol));
        if (!library.read)
            library.failure = QStringLiteral("PDF text cannot be read here: %1")
                                  .arg(QString::fromLocal8Bit(dlerror()));
    });
    return library;
}

} // namespace

std::optional<QByteArray> PdfTextExtractor::extract(const QByteArray &pdf, QString *error)
{
    const PdfTextLibrary &library = pdfTextLibrary();
    QString failure = library.failure;
    QByteArray text;
    if (library.read && library.read(&pdf, &text, &failure))
        return text;
    if (error)
        *error = failure;
    return std::nullopt;
}

} // namespace qv::emulators
