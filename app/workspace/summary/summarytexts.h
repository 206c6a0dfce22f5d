#pragma once

#include <QString>
#include <QtGlobal>
#include <value/timestamp.h>

/// The fixed English texts of the case summary and of its archive names.
class SummaryTexts
{
public:
    /// "Added", "Updated", "Deleted", or "Unchanged" for any other change status.
    static QString statusText(qint64 changeStatus);
    /// The time as the record holds it, in local time: "dd/MM/yyyy at HH:mm:ss".
    static QString publishedText(qv::Timestamp published);
    /// name, then "." and the extension unless the extension is "-".
    static QString documentName(const QString &name, const QString &extension);
    /// The recipient line of a user whose record is missing or cannot be read.
    static QString unknownRecipient() { return QStringLiteral("Unknown recipient"); }
};
