#pragma once

#include <QString>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>

/// One comparison request: the document on whose row the comparison was asked for, its
/// counterpart in the nearest older version, both versions and the two local files a
/// comparison screen reads. The launcher fills it; the screen it opens keeps its own copy and
/// only reads it.
struct DocComparisonInfo
{
    QVVersionDocument oldVersionDocument; ///< empty until the counterpart is found
    QVVersionDocument newVersionDocument;
    QVVersion oldVersion; ///< empty until the counterpart is found
    QVVersion newVersion;
    QString oldFile; ///< empty until set
    QString newFile; ///< empty until set

    friend bool operator==(const DocComparisonInfo &, const DocComparisonInfo &) = default;
};
