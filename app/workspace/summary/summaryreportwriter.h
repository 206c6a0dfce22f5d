#pragma once

#include "versionsummary.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// Lays the case summary out as a PDF: A4 portrait pages with 2 cm margins on every side, one
/// flow that goes on over as many pages as it needs.
///
/// The report opens with "Case: " and the case name, then for each version its publication
/// time, note (only when there is one), sender, recipients and documents, all in fixed English.
/// It needs a GUI application (fonts). Throws ServiceError when the PDF cannot be written.
class SummaryReportWriter
{
public:
    static QByteArray write(const QString &caseName, const QList<VersionSummary> &versions);

    /// The family the report is written in: the application's text family when it has been
    /// registered, else the toolkit's default.
    static QString fontFamily();
};
