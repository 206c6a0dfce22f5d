/*
 * Resolves the asset folder: a path installed through setPath is kept in a function-local static
 * and wins. Otherwise the default folder beside the executable is recomputed at each call.
 */
#include "assetroot.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString &installedPath()
{
    static QString path;
    return path;
}

} // namespace

QString AssetRoot::path()
{
    if (!installedPath().isEmpty())
        return installedPath();
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/virell_assets"));
}

void AssetRoot::setPath(const QString &path)
{
    installedPath() = path;
}

QString AssetRoot::filePath(const QString &relativePath)
{
    return QDir(path()).filePath(relativePath);
}
