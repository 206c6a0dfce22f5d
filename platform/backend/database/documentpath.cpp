#include "documentpath.h"

#include "databaseerror.h"

#include <QStringList>

namespace qv::backend {

namespace {

// The number of segments of path, or -1 when a segment is empty, "." or "..".
qsizetype segmentCount(const QString &path)
{
    if (path.isEmpty())
        return -1;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return -1;
    }
    return segments.size();
}

} // namespace

DocumentPath DocumentPath::parse(const QString &path)
{
    const qsizetype count = segmentCount(path);
    if (count < 0)
        throw DatabaseError::invalidArgument(QStringLiteral("Invalid path \"%1\".").arg(path));
    if (count % 2 != 0)
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid document reference. Document references must have an even "
                           "number of segments, but %1 has %2.")
                .arg(path)
                .arg(count));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return DocumentPath(path.left(slash), path.mid(slash + 1));
}

DocumentPath DocumentPath::inCollection(const QString &collection, const QString &id)
{
    checkCollection(collection);
    if (segmentCount(id) != 1)
        throw DatabaseError::invalidArgument(QStringLiteral("Invalid document id \"%1\".").arg(id));
    return DocumentPath(collection, id);
}

void DocumentPath::checkCollection(const QString &path)
{
    const qsizetype count = segmentCount(path);
    if (count < 0)
        throw DatabaseError::invalidArgument(QStringLiteral("Invalid path \"%1\".").arg(path));
    if (count % 2 != 1)
        throw DatabaseError::invalidArgument(
            QStringLiteral("Invalid collection reference. Collection references must have an odd "
                           "number of segments, but %1 has %2.")
                .arg(path)
                .arg(count));
}

} // namespace qv::backend
