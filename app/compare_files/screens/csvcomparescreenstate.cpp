/*
 * Reads two CSV files in the worker pool, turns each into tab-separated text and compares the
 * older with the newer through DiffSpans, wrapping the result or the first read error in a
 * ComparisonOutcome.
 */
#include "csvcomparescreenstate.h"

#include "comparisonworker.h"
#include "diffspans.h"

#include <compare_files/readers/csvreader.h>

using qv::readers::CsvReader;

CSVCompareScreenState::CSVCompareScreenState(DocComparisonInfo info)
    : m_info(std::move(info))
{}

QCoro::Task<ComparisonOutcome> CSVCompareScreenState::highlightTextDifferences() const
{
    // The request and the current texts are copied into the task here, on the calling thread.
    return ComparisonWorker::run(
        [info = m_info, texts = ComparisonTexts::current()] { return compare(info, texts); });
}

ComparisonOutcome CSVCompareScreenState::compare(const DocComparisonInfo &info,
                                                 const ComparisonTexts &texts)
{
    const auto newer = CsvReader::readFile(info.newFile);
    if (!newer.ok())
        return ComparisonOutcome::failed(newer.error());
    const auto older = CsvReader::readFile(info.oldFile);
    if (!older.ok())
        return ComparisonOutcome::failed(older.error());
    return ComparisonOutcome::ready(
        {texts.heading(info), DiffSpans::compare(CsvReader::tabbedText(older.value()),
                                                 CsvReader::tabbedText(newer.value()))});
}
