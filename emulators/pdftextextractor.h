#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv::emulators {

/// The text of a PDF document, read with poppler.
class PdfTextExtractor
{
public:
    /// The UTF-8 text of every page in page order, pages separated by a line break.
    /// std::nullopt, with the reason in error when given, for bytes that are no readable PDF
    /// (also one locked by a password). Safe to call from any thread.
    static std::optional<QByteArray> extract(const QByteArray &pdf, QString *error = nullptr);
};

} // namespace qv::emulators
