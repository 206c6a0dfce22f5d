#pragma once

#include "comparisonoutcome.h"
#include "comparisontexts.h"
#include "doccomparisoninfo.h"

#include <QCoroTask>

/// What DocCompareScreen shows: the plain text of two DOCX documents, the newer one read first.
class DocCompareScreenState
{
public:
    explicit DocCompareScreenState(DocComparisonInfo info);

    const DocComparisonInfo &info() const { return m_info; }

    /// Reads the older and the newer DOCX file anew and compares them in the worker pool; the
    /// outcome is the comparison view, or the error that ended it. The state may go while it runs.
    QCoro::Task<ComparisonOutcome> highlightTextDifferences(QString oldFile, QString newFile) const;

    /// The same computation on the calling thread.
    static ComparisonOutcome compare(const DocComparisonInfo &info, const QString &oldFile,
                                     const QString &newFile, const ComparisonTexts &texts);

private:
    DocComparisonInfo m_info;
};
