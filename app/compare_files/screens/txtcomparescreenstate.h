#pragma once

#include "comparisonoutcome.h"
#include "comparisontexts.h"
#include "doccomparisoninfo.h"

#include <QCoroTask>

/// What TxtCompareScreen shows: the two files read whole as UTF-8 text, the newer one first.
class TxtCompareScreenState
{
public:
    explicit TxtCompareScreenState(DocComparisonInfo info);

    const DocComparisonInfo &info() const { return m_info; }

    /// Reads both files anew and compares them in the worker pool; the outcome is the
    /// comparison view, or the error that ended it. The state may go while it runs.
    QCoro::Task<ComparisonOutcome> highlightTextDifferences() const;

    /// The same computation on the calling thread.
    static ComparisonOutcome compare(const DocComparisonInfo &info, const ComparisonTexts &texts);

private:
    DocComparisonInfo m_info;
};
