#pragma once

#include <QString>

struct QVVersion;

/// The names inside the case summary archive.
class SummaryNames
{
public:
    /// text with each of < > : " / \ | ? * replaced by "-", without white space at either end.
    static QString sanitizeFolderName(const QString &text);

    /// The case's folder, which also names the report and the archive.
    static QString caseFolderName(const QString &caseName);
    /// "<number> - <author> - Published on- <dd-MM-yyyy at HH-mm-ss>", all of it through
    /// sanitizeFolderName.
    static QString versionFolderName(int number, const QVVersion &version);
    /// A document's entry name: its name, then "." and the extension unless it is "-".
    static QString documentEntryName(const QString &name, const QString &extension);

    /// The archive entry of the parts joined with "/". A part can neither add a level nor
    /// climb out of the archive: separators in it become "-", and an empty part, "." or ".."
    /// is replaced by dashes.
    static QString entryPath(const QStringList &parts);
};
