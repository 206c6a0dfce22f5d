/*
 * Looks up the comparison's localised strings once, then uses them to format publication dates and
 * the screen heading.
 */
#include "comparisontexts.h"

#include "doccomparisoninfo.h"

#include <localisation/localisation.h>

ComparisonTexts ComparisonTexts::current()
{
    ComparisonTexts texts;
    texts.compareVersions = translate(QStringLiteral("compareVersions"));
    texts.olderVersion = translate(QStringLiteral("olderVersion"));
    texts.newerVersion = translate(QStringLiteral("newerVersion"));
    texts.oldSheetsNumber = translate(QStringLiteral("oldSheetsNumber"));
    texts.newSheetsNumber = translate(QStringLiteral("newSheetsNumber"));
    texts.unequalSheets = translate(QStringLiteral("unequalSheets"));
    texts.doesNotExists = translate(QStringLiteral("doesNotExists"));
    texts.comparisonNotPossible = translate(QStringLiteral("comparisonNotPossible"));
    texts.sheetName = translate(QStringLiteral("sheetName"));
    return texts;
}

QString ComparisonTexts::date(qv::Timestamp published) const
{
    // Gives the day without padding, the full month name in dateLocale's language, and a 24-hour
    // time with padded hours and minutes.
    return dateLocale.toString(published.toLocalDateTime(), QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString ComparisonTexts::heading(const DocComparisonInfo &info) const
{
    const QVVersionDocument &document = info.newVersionDocument;
    // The name and extension come from the newer version's document. " published on" is fixed
    // text, not translated, and the leading newline makes the first line empty.
    return QStringLiteral("\n") + compareVersions + QLatin1Char(' ') + document.name +
           QLatin1Char('.') + document.extension + QStringLiteral(" published on\n") +
           olderVersion + QLatin1Char(' ') + date(info.oldVersion.published) + QLatin1Char('\n') +
           newerVersion + QLatin1Char(' ') + date(info.newVersion.published);
}
