/*
 * Runs the text difference engine on two texts, cleans the result up and maps each piece to a
 * styled span for the comparison screens.
 */
#include "diffspans.h"

#include <compare_files/textdiff/diffcleanup.h>
#include <compare_files/textdiff/diffengine.h>

using qv::textdiff::DiffCleanup;
using qv::textdiff::DiffEngine;
using qv::textdiff::DiffList;
using qv::textdiff::Operation;

ComparisonSpans DiffSpans::compare(const QString &olderText, const QString &newerText)
{
    DiffEngine engine;
    engine.setTimeout(timeLimit);
    DiffList diffs = engine.diff(olderText, newerText, true);
    DiffCleanup::semantic(diffs);
    // Comes last, so that pieces moved by the semantic clean-up are put back on whole characters.
    DiffCleanup::wholeCharacters(diffs);

    ComparisonSpans spans;
    spans.reserve(diffs.size());
    for (const auto &diff : diffs) {
        if (diff.text.isEmpty())
            continue;
        switch (diff.operation) {
        case Operation::Insert:
            // An inserted "abc" becomes the span "abc ", four characters long.
            spans.append({ComparisonSpan::Style::Insert, diff.text + QLatin1Char(' ')});
            break;
        case Operation::Delete:
            spans.append({ComparisonSpan::Style::Delete, diff.text + QLatin1Char(' ')});
            break;
        case Operation::Equal:
            spans.append({ComparisonSpan::Style::Equal, diff.text});
            break;
        }
    }
    return spans;
}
