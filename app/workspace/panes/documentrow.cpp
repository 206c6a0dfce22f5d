/*
 * Derives what a document row shows from its record. ChangeStatusStyle supplies the colour and the
 * status and delete keys, PaneFormat formats the dates and the size, and the comparison rule
 * combines the status with the extension.
 */
#include "documentrow.h"

#include "changestatusstyle.h"
#include "paneformat.h"

#include <QStringList>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>
#include <localisation/localisation.h>

bool DocumentRow::comparableExtension(const QString &extension)
{
    // The match is case-sensitive, so "PDF" or "Docx" are not comparable.
    static const QStringList extensions{QStringLiteral("txt"), QStringLiteral("csv"),
                                        QStringLiteral("xls"), QStringLiteral("xlsx"),
                                        QStringLiteral("pdf"), QStringLiteral("docx")};
    return extensions.contains(extension, Qt::CaseSensitive);
}

bool DocumentRow::comparable(const QVVersionDocument &document)
{
    // For example, a modified "xlsx" document is comparable, while an added "xlsx" or a modified
    // "png" is not.
    return document.status == ChangeStatus::modified && comparableExtension(document.extension);
}

QColor DocumentRow::colour() const
{
    return ChangeStatusStyle::documentColour(document.status);
}

QString DocumentRow::statusText() const
{
    return translate(ChangeStatusStyle::textKey(document.status));
}

QString DocumentRow::iconTooltip() const
{
    return statusText() + QLatin1Char('\n') + translate(QStringLiteral("labelSize")) +
           QStringLiteral(": ") + PaneFormat::size(document.size);
}

QString DocumentRow::deleteLabel() const
{
    return translate(ChangeStatusStyle::deleteLabelKey(document.status));
}

QString DocumentRow::fileText() const
{
    // The extension is shown as stored, even when it is the no-extension marker.
    return document.name + QLatin1Char('.') + document.extension;
}

QString DocumentRow::createdText() const
{
    return PaneFormat::date(document.created);
}

QString DocumentRow::lastUpdatedText() const
{
    return PaneFormat::dateTime(document.lastUpdated);
}

QString DocumentRow::cacheFileName() const
{
    // The cache name drops the marker. For example, id "a7" with extension "xlsx" becomes
    // "a7.xlsx", and id "a7" with no extension stays "a7".
    if (document.extension == noneMarker)
        return document.versionDocumentId;
    return document.versionDocumentId + QLatin1Char('.') + document.extension;
}
