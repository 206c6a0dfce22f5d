/*
 * Splits a picked file name at its last dot into name and extension, and gives the none marker as
 * the extension when the name has no dot.
 */
#include "documentfilename.h"

#include <db_schema/nonemarker.h>

DocumentFileName DocumentFileName::split(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {fileName, QString(noneMarker)};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}
