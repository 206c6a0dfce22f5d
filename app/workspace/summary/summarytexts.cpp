#include "summarytexts.h"

#include <QDateTime>
#include <QLocale>
#include <db_schema/changestatus.h>
#include <db_schema/nonemarker.h>

QString SummaryTexts::statusText(qint64 changeStatus)
{
    switch (changeStatus) {
    case ChangeStatus::added:
        return QStringLiteral("Added");
    case ChangeStatus::modified:
        return QStringLiteral("Updated");
    case ChangeStatus::removed:
        return QStringLiteral("Deleted");
    default:
        return QStringLiteral("Unchanged");
    }
}

QString SummaryTexts::publishedText(qv::Timestamp published)
{
    // Records read back as local times; the pattern holds digits only, so the C locale keeps
    // the text the same whatever the system's language.
    return QLocale::c().toString(published.toLocalDateTime(),
                                 QStringLiteral("dd/MM/yyyy 'at' HH:mm:ss"));
}

QString SummaryTexts::documentName(const QString &name, const QString &extension)
{
    if (extension == noneMarker)
        return name;
    return name + QLatin1Char('.') + extension;
}
