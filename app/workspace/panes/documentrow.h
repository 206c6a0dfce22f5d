#pragma once

#include "fileiconkind.h"

#include <QColor>
#include <QString>
#include <db_schema/qvversiondocument.h>

/// What one row of the document list shows for a document record.
struct DocumentRow
{
    QVVersionDocument document;

    explicit DocumentRow(QVVersionDocument record)
        : document(std::move(record))
    {}

    /// The extensions that a comparison screen reads, compared exactly.
    static bool comparableExtension(const QString &extension);
    /// A modified document whose extension a comparison screen reads.
    static bool comparable(const QVVersionDocument &document);
    bool comparable() const { return comparable(document); }

    FileIconKind iconKind() const { return fileIconKind(document.extension); }
    PaneGlyph iconGlyph() const { return fileIconGlyph(iconKind()); }
    QColor colour() const;
    /// The translated status text.
    QString statusText() const;
    /// The status text, then "labelSize", ": " and the size.
    QString iconTooltip() const;
    /// The translated "delete" or "undelete".
    QString deleteLabel() const;
    /// name "." extension, also for "-" (no extension).
    QString fileText() const;
    QString createdText() const;
    QString lastUpdatedText() const;
    /// The cache file's name: the record id, "." and the extension unless it is "-".
    QString cacheFileName() const;
};
