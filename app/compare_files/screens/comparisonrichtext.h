#pragma once

#include "comparisonspan.h"

#include <QTextCharFormat>

class QTextDocument;

/// How the spans of a comparison look in its rich text.
class ComparisonRichText
{
public:
    /// "quorvel-Regular" at 14: an insert bold teal, a delete bold red and struck through in
    /// the same red, an equality and the sheet count line regular black, a notice regular blue.
    static QTextCharFormat format(ComparisonSpan::Style style);

    /// Replaces the document's content by the spans, in order.
    static void fill(QTextDocument *document, const ComparisonSpans &spans);
};
