#pragma once

#include <QList>
#include <QString>

/// One run of the comparison text with the style it is shown in.
struct ComparisonSpan
{
    enum class Style
    {
        Insert,     ///< only in the newer side: bold teal
        Delete,     ///< only in the older side: bold red, struck through
        Equal,      ///< in both: regular black
        SheetCount, ///< the workbook screen's sheet count line: regular black
        Notice,     ///< the workbook screen's notices: regular blue
    };

    Style style = Style::Equal;
    QString text;

    friend bool operator==(const ComparisonSpan &, const ComparisonSpan &) = default;
};

using ComparisonSpans = QList<ComparisonSpan>;

/// What a comparison screen shows once its computation has a result: the heading and the
/// spans of the one rich text below it.
struct ComparisonView
{
    QString heading;
    ComparisonSpans spans;

    friend bool operator==(const ComparisonView &, const ComparisonView &) = default;
};
