#pragma once

#include <QByteArray>
#include <QString>

/// The entry of the PDF text library (libqv_pdftext): the UTF-8 text of every page of pdf in
/// page order, pages separated by a line break, into text; false with the reason in error for
/// bytes that are no readable PDF (also one locked by a password).
using QvPdfTextFunction = bool (*)(const QByteArray *pdf, QByteArray *text, QString *error);

/// The name of that entry in the library.
inline constexpr char qvPdfTextSymbol[] = "qv_pdf_text";
