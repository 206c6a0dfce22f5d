/*
 * Keeps objects as files under the data folder's "storage" folder. objectFile turns a checked name
 * into its path. upload, download and remove each map the name first, then check for the file.
 * Both transfers go through copyReplacing, which streams in 1 MiB chunks into a QSaveFile, so the
 * target changes only on a successful commit. remove also deletes the folders it leaves empty.
 */
#include "objectstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace qv::backend {

namespace {

// Each read takes 1 MiB (1 << 20 bytes), so memory stays bounded however large the file is.
constexpr qint64 copyChunk = 1 << 20;

BackendFailure unknown(const QString &message)
{
    return {QStringLiteral("unknown"), message};
}

// Copies source into a new version of target that replaces it only once complete.
Result<void> copyReplacing(const QString &source, const QString &target, bool sourceIsObject)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        // For a download, an unreadable object file is reported as a missing object; for an
        // upload, it is reported as a bad local file.
        if (sourceIsObject)
            return ObjectStore::objectNotFound();
        return BackendFailure{QStringLiteral("invalid-argument"),
                              QStringLiteral("Cannot read the local file %1.").arg(source)};
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return unknown(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(copyChunk);
        // A read error ends the loop. It is reported below, after the write is cancelled, so the
        // target keeps its old content.
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            break;
        // After a short write, the loop stops and QSaveFile keeps the error, so commit() fails
        // below and the target stays unchanged.
        if (out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFile::NoError) {
        out.cancelWriting();
        return unknown(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    }
    if (!out.commit())
        return unknown(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    return {};
}

} // namespace

ObjectStore::ObjectStore(const QString &dataFolder)
    : m_folder(QDir(dataFolder).filePath(QStringLiteral("storage")))
{}

Result<QString> ObjectStore::objectFile(const QString &name) const
{
    if (auto failure = checkName(name))
        return *failure;
    // For example, "cases/abc/doc.enc" becomes <storage>/cases.d/abc.d/doc.enc.o. The distinct
    // suffixes let the file "a.o" and the folder "a.d" both exist.
    QStringList segments = name.split(QLatin1Char('/'));
    const QString last = segments.takeLast();
    QString path = m_folder;
    for (const QString &segment : segments)
        path += QLatin1Char('/') + segment + QStringLiteral(".d");
    return QString(path + QLatin1Char('/') + last + QStringLiteral(".o"));
}

bool ObjectStore::exists(const QString &name) const
{
    const auto file = objectFile(name);
    return file && QFileInfo(file.value()).isFile();
}

Result<void> ObjectStore::upload(const QString &name, const QString &localFile) const
{
    const auto file = objectFile(name);
    if (!file)
        return file.failure();
    if (!QFileInfo(localFile).isFile())
        return BackendFailure{QStringLiteral("invalid-argument"),
                              QStringLiteral("Cannot read the local file %1.").arg(localFile)};
    // This creates the chain of ".d" folders before the copy, because QSaveFile cannot create
    // them.
    const QString folder = QFileInfo(file.value()).absolutePath();
    if (!QDir().mkpath(folder))
        return unknown(QStringLiteral("Cannot create the storage folder %1.").arg(folder));
    return copyReplacing(localFile, file.value(), false);
}

Result<void> ObjectStore::download(const QString &name, const QString &localFile) const
{
    const auto file = objectFile(name);
    if (!file)
        return file.failure();
    // The object is checked before the local folder is made, so a missing object leaves no new
    // folder behind.
    if (!QFileInfo(file.value()).isFile())
        return objectNotFound();
    const QString folder = QFileInfo(localFile).absolutePath();
    if (!QDir().mkpath(folder))
        return unknown(QStringLiteral("Cannot create the folder %1.").arg(folder));
    return copyReplacing(file.value(), localFile, true);
}

Result<void> ObjectStore::remove(const QString &name) const
{
    const auto file = objectFile(name);
    if (!file)
        return file.failure();
    if (!QFileInfo(file.value()).isFile())
        return objectNotFound();
    if (!QFile::remove(file.value()))
        return unknown(QStringLiteral("Cannot delete the object %1.").arg(name));
    // Folders left empty go too, up to the storage folder itself.
    QDir dir = QFileInfo(file.value()).absoluteDir();
    const QString root = QDir(m_folder).absolutePath();
    // The loop climbs from the object's folder while it is empty and below the root. For example,
    // removing the only object "a/b/c" deletes c.o, then b.d, then a.d, and stops at storage. A
    // failed rmdir ends the climb, but the result stays a success because the object is gone.
    while (dir.absolutePath() != root && dir.isEmpty()) {
        const QString path = dir.absolutePath();
        // The loop moves up first so that rmdir removes the child folder by its saved absolute
        // path.
        if (!dir.cdUp() || !dir.rmdir(path))
            break;
    }
    return {};
}

} // namespace qv::backend
