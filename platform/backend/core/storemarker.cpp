/*
 * Manages the ".created" note beside a store file, which tells an emptied store from a first
 * start.
 */
#include "storemarker.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace qv::backend {

QString StoreMarker::fileName(const QString &storeFile)
{
    return storeFile + QStringLiteral(".created");
}

bool StoreMarker::isEmptiedStore(const QString &storeFile)
{
    const QFileInfo file(storeFile);
    // All three must hold: a missing store file or a missing note means no damage is reported.
    return file.exists() && file.size() == 0 && QFileInfo::exists(fileName(storeFile));
}

bool StoreMarker::mark(const QString &storeFile)
{
    const QString note = fileName(storeFile);
    if (QFileInfo::exists(note))
        return true;
    QFile out(note);
    // NewOnly fails if another process created the note first; that still counts as marked.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo::exists(note);
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(QStringLiteral("%1 holds a store since %2. Keep this file beside it.\n")
                  .arg(QFileInfo(storeFile).fileName(),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                  .toUtf8());
    // Success rests on writing the text; the permission result is not checked.
    return out.flush();
}

QString StoreMarker::emptiedMessage(const QString &storeFile)
{
    return QStringLiteral("The store file %1 is empty, though this data folder held a store "
                          "(%2 says so); both were left unchanged. Restore the file from a "
                          "backup, or remove both files to start with an empty store.")
        .arg(storeFile, fileName(storeFile));
}

} // namespace qv::backend
