#pragma once

#include <QString>
#include <optional>

/// The comparison screen that shows a pair of documents.
enum class ComparisonScreenKind
{
    Txt,   ///< plain text, and PDF documents after their conversion to text
    Csv,   ///< comma-separated values
    Doc,   ///< DOCX documents
    Excel, ///< XLSX workbooks
};

/// Which screen compares documents of an extension.
class ComparisonDispatch
{
public:
    /// The screen for the extension in any letter case ("docx", "xlsx" and "xls", "csv",
    /// "txt", and "pdf" which is shown as text); nothing for any other extension.
    static std::optional<ComparisonScreenKind> screenForExtension(const QString &extension);
    /// Whether both files must first be turned into text ("pdf" in any letter case).
    static bool needsTextConversion(const QString &extension);
};
