#pragma once

#include <QLocale>
#include <QString>
#include <db_schema/qvversion.h>
#include <value/timestamp.h>

struct DocComparisonInfo;

/// The localised texts a comparison writes, looked up once on the UI thread so that the
/// computation can run on a worker, and the locale its dates are written in.
struct ComparisonTexts
{
    QString compareVersions;
    QString olderVersion;
    QString newerVersion;
    QString oldSheetsNumber;
    QString newSheetsNumber;
    QString unequalSheets;
    QString doesNotExists;
    QString comparisonNotPossible;
    QString sheetName;
    /// The operating system's locale: the application's language does not change dates.
    QLocale dateLocale = QLocale::system();

    /// The texts of the current language.
    static ComparisonTexts current();

    /// A publication time in local time as "d MMMM y, HH:mm" (the year in full).
    QString date(qv::Timestamp published) const;

    /// The heading over the compared text: the document's name and extension and both
    /// publication dates, on four lines, the first one empty.
    QString heading(const DocComparisonInfo &info) const;
};
