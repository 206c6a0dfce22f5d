/*
 * Maps each comparison span style to a character format and writes a list of spans into a
 * QTextDocument, giving each span its own format.
 */
#include "comparisonrichtext.h"

#include <QTextCursor>
#include <QTextDocument>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>

QTextCharFormat ComparisonRichText::format(ComparisonSpan::Style style)
{
    using Style = ComparisonSpan::Style;
    // Only the changed runs are bold; all five styles share the same family and size.
    const bool bold = style == Style::Insert || style == Style::Delete;
    QTextCharFormat format;
    format.setFont(
        AppFonts::font(AppFonts::regularFamily(), 14, bold ? QFont::Bold : QFont::Normal));
    switch (style) {
    case Style::Insert:
        format.setForeground(BrandColours::successTeal());
        break;
    case Style::Delete:
        format.setForeground(BrandColours::errorRed());
        format.setFontStrikeOut(true);
        break;
    case Style::Notice:
        format.setForeground(BrandColours::modifiedBlue());
        break;
    case Style::Equal:
    case Style::SheetCount:
        format.setForeground(QColor(Qt::black));
        break;
    }
    return format;
}

void ComparisonRichText::fill(QTextDocument *document, const ComparisonSpans &spans)
{
    document->clear();
    QTextCursor cursor(document);
    // One edit block groups the inserts into a single undo step on the freshly cleared document.
    cursor.beginEditBlock();
    for (const ComparisonSpan &span : spans)
        cursor.insertText(span.text, format(span.style));
    cursor.endEditBlock();
}
