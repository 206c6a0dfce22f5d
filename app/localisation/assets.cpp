/*
 * Resolves asset names to files under one asset folder: the folder set through setRoot(), or
 * otherwise "virell_assets" beside the module file that dladdr reports. path() refuses names that
 * are empty, absolute or contain a ".." part, and returns an empty text for them.
 */
#include "assets.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// Function-local static holding the folder set by setRoot(); empty means the default is used.
QString &explicitRoot()
{
    static QString folder;
    return folder;
}

// The folder of the shared object (or executable) that this function was linked into.
QString moduleFolder()
{
    Dl_info info{};
    // If dladdr fails or gives no file name, the default folder is taken relative to the process's
    // current directory.
    if (dladdr(reinterpret_cast<void *>(&moduleFolder), &info) == 0 || !info.dli_fname)
        return QDir::currentPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

QString Assets::root()
{
    if (!explicitRoot().isEmpty())
        return explicitRoot();
    return moduleFolder() + QStringLiteral("/virell_assets");
}

void Assets::setRoot(const QString &folder)
{
    explicitRoot() = folder;
}

QString Assets::path(const QString &assetName)
{
    if (assetName.isEmpty() || QDir::isAbsolutePath(assetName))
        return {};
    // Example: "assets/../x" is refused, while "assets/language/en.json" becomes root() followed
    // by "/assets/language/en.json".
    const QStringList parts = assetName.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return {};
    return root() + QLatin1Char('/') + assetName;
}
