#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv::services::testing {

/// A fixed document key and a second one that is not it.
QByteArray testKey();
QByteArray otherKey();

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
/// Names of the files in folder, sorted.
QStringList filesIn(const QString &folder);

/// Bytes that deflate to about a third of their size, the same for every seed.
QByteArray textLikeBytes(qsizetype size, quint32 seed = 1);
/// Bytes that do not compress.
QByteArray randomBytes(qsizetype size, quint32 seed = 1);

/// A container from a chosen vector and archive, bypassing the archive writer.
QByteArray makeContainer(const QByteArray &key, const QByteArray &vector,
                         const QByteArray &archive);
/// The archive inside a container, bypassing the archive reader.
QByteArray decryptArchive(const QByteArray &key, const QByteArray &container);

/// A minimal ZIP writer (stored entries) for inputs the production writer never makes.
struct ZipEntry
{
    QByteArray name;
    QByteArray content;
    bool corruptCrc = false;
};
QByteArray storedZip(const std::vector<ZipEntry> &entries);
/// An archive with no entry: the end-of-central-directory record alone.
QByteArray emptyZip();

/// The fields of an archive's first local file header.
struct LocalHeader
{
    bool valid = false;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    QByteArray name;
};
LocalHeader firstLocalHeader(const QByteArray &archive);
/// Number of central directory entries the end record declares.
int centralEntryCount(const QByteArray &archive);

} // namespace qv::services::testing
