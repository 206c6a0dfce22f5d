/*
 * Compares the plain text of two DOCX files in the worker pool: each file is read as bytes, its
 * text is extracted, and the older text is compared with the newer through DiffSpans.
 */
#include "doccomparescreenstate.h"

#include "comparisonworker.h"
#include "diffspans.h"

#include <compare_files/readers/docxtextextractor.h>
#include <compare_files/readers/localfile.h>

using qv::readers::DocxTextExtractor;
using qv::readers::LocalFile;
using qv::readers::ReadResult;

namespace {

// A failed read ends here with its own error; otherwise the extractor's result, success or
// failure, is returned as it is.
ReadResult<QString> documentText(const QString &path)
{
    const auto bytes = LocalFile::readBytes(path);
    if (!bytes.ok())
        return ReadResult<QString>::failure(bytes.error());
    return DocxTextExtractor::extract(bytes.value());
}

} // namespace

DocCompareScreenState::DocCompareScreenState(DocComparisonInfo info)
    : m_info(std::move(info))
{}

QCoro::Task<ComparisonOutcome>
DocCompareScreenState::highlightTextDifferences(QString oldFile, QString newFile) const
{
    // The two paths are moved into the task, and the texts are fixed now, before it runs.
    return ComparisonWorker::run(
        [info = m_info, oldFile = std::move(oldFile), newFile = std::move(newFile),
         texts = ComparisonTexts::current()] { return compare(info, oldFile, newFile, texts); });
}

ComparisonOutcome DocCompareScreenState::compare(const DocComparisonInfo &info,
                                                 const QString &oldFile, const QString &newFile,
                                                 const ComparisonTexts &texts)
{
    // When the newer file fails, the older one is never read.
    const auto newer = documentText(newFile);
    if (!newer.ok())
        return ComparisonOutcome::failed(newer.error());
    const auto older = documentText(oldFile);
    if (!older.ok())
        return ComparisonOutcome::failed(older.error());
    return ComparisonOutcome::ready(
        {texts.heading(info), DiffSpans::compare(older.value(), newer.value())});
}
