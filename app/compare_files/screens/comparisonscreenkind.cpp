/*
 * Maps a file extension, in any letter case, to the screen that compares it, and tells whether the
 * file needs converting to text first.
 */
#include "comparisonscreenkind.h"

std::optional<ComparisonScreenKind> ComparisonDispatch::screenForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("docx"))
        return ComparisonScreenKind::Doc;
    if (lower == QLatin1String("xlsx") || lower == QLatin1String("xls"))
        return ComparisonScreenKind::Excel;
    if (lower == QLatin1String("csv"))
        return ComparisonScreenKind::Csv;
    // So "PDF" gives Txt here and true from needsTextConversion.
    if (lower == QLatin1String("txt") || lower == QLatin1String("pdf"))
        return ComparisonScreenKind::Txt;
    return std::nullopt;
}

bool ComparisonDispatch::needsTextConversion(const QString &extension)
{
    return extension.toLower() == QLatin1String("pdf");
}
