/*
 * Builds the names inside the case summary archive. Folder names have the characters Windows
 * forbids replaced by dashes. Entry paths are joined from parts that each stay one path level.
 */
#include "summarynames.h"

#include "summarytexts.h"

#include <QStringList>
#include <db_schema/qvversion.h>

namespace {

// Keeps a part to a single level: "a/b" becomes "a-b", an empty part "-", ".." becomes "--".
QString contained(QString part)
{
    part.replace(QLatin1Char('/'), QLatin1Char('-'));
    part.replace(QLatin1Char('\\'), QLatin1Char('-'));
    if (part.isEmpty())
        return QStringLiteral("-");
    if (part == QLatin1String(".") || part == QLatin1String(".."))
        return QString(part.size(), QLatin1Char('-'));
    return part;
}

} // namespace

QString SummaryNames::sanitizeFolderName(const QString &text)
{
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    QString result = text;
    for (QChar &character : result) {
        if (reserved.contains(character))
            character = QLatin1Char('-');
    }
    // Trims after replacing, so " A:B " gives "A-B".
    return result.trimmed();
}

QString SummaryNames::caseFolderName(const QString &caseName)
{
    return sanitizeFolderName(caseName);
}

// The version name is cleaned before joining as well as with the whole.
QString SummaryNames::versionFolderName(int number, const QVVersion &version)
{
    // The fixed words go through the replacement too: a ":" in a folder name makes the
    // archive impossible to unpack on Windows.
    return sanitizeFolderName(
        QString::number(number) + QStringLiteral(" - ") + sanitizeFolderName(version.name) +
        QStringLiteral(" - Published on: ") + SummaryTexts::publishedText(version.published));
}

QString SummaryNames::documentEntryName(const QString &name, const QString &extension)
{
    return SummaryTexts::documentName(name, extension);
}

// Each part goes through contained before the join, so only the joining slashes separate levels.
QString SummaryNames::entryPath(const QStringList &parts)
{
    QStringList safe;
    safe.reserve(parts.size());
    for (const QString &part : parts)
        safe.append(contained(part));
    return safe.join(QLatin1Char('/'));
}
