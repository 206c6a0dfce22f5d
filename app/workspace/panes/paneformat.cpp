/*
 * Formats sizes and times for pane rows. Sizes are scaled by DBServices::convertSize and times are
 * written through the system locale.
 */
#include "paneformat.h"

#include <QLocale>
#include <db_services/dbservices.h>

QString PaneFormat::size(qint64 bytes)
{
    const FileSize size = DBServices::convertSize(bytes);
    return QString::number(size.size, 'f', 1) + QLatin1Char(' ') + size.unit;
}

QString PaneFormat::date(const qv::Timestamp &time)
{
    return QLocale::system().toString(time.toLocalDateTime(), QStringLiteral("dd/MM/yyyy"));
}

QString PaneFormat::dateTime(const qv::Timestamp &time)
{
    return QLocale::system().toString(time.toLocalDateTime(), QStringLiteral("dd/MM/yyyy, HH:mm"));
}
