/*
 * Reads two files whole as UTF-8 in the worker pool and compares the older text with the newer
 * through DiffSpans.
 */
#include "txtcomparescreenstate.h"

#include "comparisonworker.h"
#include "diffspans.h"

#include <compare_files/readers/localfile.h>

using qv::readers::LocalFile;

TxtCompareScreenState::TxtCompareScreenState(DocComparisonInfo info)
    : m_info(std::move(info))
{}

QCoro::Task<ComparisonOutcome> TxtCompareScreenState::highlightTextDifferences() const
{
    // Copies the request and the current texts into the task, so it needs nothing from this state.
    return ComparisonWorker::run(
        [info = m_info, texts = ComparisonTexts::current()] { return compare(info, texts); });
}

ComparisonOutcome TxtCompareScreenState::compare(const DocComparisonInfo &info,
                                                 const ComparisonTexts &texts)
{
    // A failed newer read ends the work before the older file is read.
    const auto newer = LocalFile::readUtf8(info.newFile);
    if (!newer.ok())
        return ComparisonOutcome::failed(newer.error());
    const auto older = LocalFile::readUtf8(info.oldFile);
    if (!older.ok())
        return ComparisonOutcome::failed(older.error());
    return ComparisonOutcome::ready(
        {texts.heading(info), DiffSpans::compare(older.value(), newer.value())});
}
