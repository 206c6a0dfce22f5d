/*
 * Tests the document cache helpers. It covers size formatting in steps of 1024, splitting picked
 * file names into name and extension, and path building that rejects ids leading outside the
 * cache. It also covers replacing and removing read-only files and folders and, on Unix, the
 * owner-only permission modes of folders and files. Small local helpers write and read files and
 * check writability, and runTask drives the coroutine helpers to completion.
 */
#include "services_testapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <db_services/dbservices.h>
#include <db_services/documentcache.h>
#include <db_services/documentfilename.h>
#include <db_services/serviceerror.h>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE inside a void helper returns only from the helper, so a failed open leaves the
// calling test running without the file.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isWritable(const QString &path)
{
    // Checks only the owner write bit, which denyWriteAccessToDocument is expected to clear.
    return QFile::permissions(path) & QFile::WriteOwner;
}

} // namespace

TEST(ServicesSizes, ConvertSizeStepsBy1024)
{
    // 2 to the power 30 bytes, the boundary between MB and GB in the cases below.
    constexpr qint64 gib = qint64(1) << 30;
    // Each unit holds values just below 1024 of itself: 1048575 bytes stays in KB as 1023.999, and
    // a negative size stays in Bytes unchanged.
    const struct
    {
        qint64 bytes;
        double size;
        const char *unit;
    } cases[] = {
        {0, 0.0, "Bytes"},
        {1023, 1023.0, "Bytes"},
        {1024, 1.0, "KB"},
        {1536, 1.5, "KB"},
        {1048575, 1048575.0 / 1024, "KB"},
        {1048576, 1.0, "MB"},
        {gib - 1, double(gib - 1) / 1048576, "MB"},
        {gib, 1.0, "GB"},
        {5 * gib, 5.0, "GB"},
        {-5, -5.0, "Bytes"},
    };
    for (const auto &c : cases) {
        const FileSize result = DBServices::convertSize(c.bytes);
        EXPECT_DOUBLE_EQ(result.size, c.size) << c.bytes;
        EXPECT_EQ(result.unit, QLatin1String(c.unit)) << c.bytes;
    }
}

TEST(ServicesCacheFiles, PickedNamesSplitAtTheLastDot)
{
    // Names are split at the last dot. A name without a dot gets the dash extension, a leading dot
    // gives an empty name, a trailing dot gives an empty extension, and letter case is kept.
    const struct
    {
        const char *fileName;
        const char *name;
        const char *extension;
    } cases[] = {
        {"report.final.pdf", "report.final", "pdf"},
        {"README", "README", "-"},
        {".env", "", "env"},
        {"archive.", "archive", ""},
        {"Photo.JPG", "Photo", "JPG"},
    };
    for (const auto &c : cases) {
        const DocumentFileName split = DocumentFileName::split(QString::fromUtf8(c.fileName));
        EXPECT_EQ(split.name, QString::fromUtf8(c.name)) << c.fileName;
        EXPECT_EQ(split.extension, QString::fromUtf8(c.extension)) << c.fileName;
    }
}

TEST(ServicesCacheFiles, PathsStayInsideTheCache)
{
    const QString root = QStringLiteral("/docs");
    EXPECT_EQ(DocumentCache::filePath(root, QStringLiteral("c1"), QStringLiteral("v1"),
                                      QStringLiteral("d1"), QStringLiteral("pdf")),
              QDir::toNativeSeparators(QStringLiteral("/docs/c1/v1/d1.pdf")));
    // A dash extension yields a bare file name without a dot.
    EXPECT_EQ(DocumentCache::filePath(root, QStringLiteral("c1"), QStringLiteral("v1"),
                                      QStringLiteral("d1"), QStringLiteral("-")),
              QDir::toNativeSeparators(QStringLiteral("/docs/c1/v1/d1")));

    // Stored ids and extensions are written by other users: none may lead elsewhere.
    const char *unsafeIds[] = {"", ".", "..", "../c2", "a/b", "a\\b", "C:x"};
    // Each unsafe part must be rejected whether it is used as the case id, the version id or the
    // document id.
    for (const char *id : unsafeIds) {
        const QString part = QString::fromUtf8(id);
        EXPECT_THROW(DocumentCache::caseFolder(root, part), ServiceError) << id;
        EXPECT_THROW(DocumentCache::versionFolder(root, QStringLiteral("c"), part), ServiceError)
            << id;
        EXPECT_THROW(DocumentCache::filePath(root, QStringLiteral("c"), QStringLiteral("v"), part,
                                             QStringLiteral("pdf")),
                     ServiceError)
            << id;
    }
    // The extension is checked too, so one containing slashes and dot-dot throws.
    EXPECT_THROW(DocumentCache::filePath(root, QStringLiteral("c"), QStringLiteral("v"),
                                         QStringLiteral("d"), QStringLiteral("x/../../y")),
                 ServiceError);
}

TEST(ServicesCacheFiles, ReadOnlyFilesAreReplacedAndRemoved)
{
    ensureTestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("picked.txt"));
    writeFile(source, "new content");
    const QString folder = dir.filePath(QStringLiteral("c1/v1"));
    // makeFolder creates both levels, c1 and v1.
    DocumentCache::makeFolder(folder);
    const QString cached = folder + QStringLiteral("/d1.txt");
    writeFile(cached, "old");
    runTask(DBServices::instance().denyWriteAccessToDocument(cached));
    EXPECT_FALSE(isWritable(cached));

    // copyFile must overwrite a cache file even after its write permission was removed.
    runTask(DocumentCache::copyFile(source, cached));
    EXPECT_EQ(readFile(cached), QByteArray("new content"));

    runTask(DBServices::instance().denyWriteAccessToDocument(cached));
    DocumentCache::removeFile(cached);
    EXPECT_FALSE(QFileInfo::exists(cached));
    // Removing a file that no longer exists does not throw.
    EXPECT_NO_THROW(DocumentCache::removeFile(cached));

    // A whole case folder with read-only files in nested version folders.
    writeFile(cached, "again");
    DocumentCache::makeFolder(dir.filePath(QStringLiteral("c1/v2")));
    writeFile(dir.filePath(QStringLiteral("c1/v2/d2")), "x");
    runTask(DBServices::instance().denyWriteAccessToDocument(cached));
    runTask(
        DBServices::instance().denyWriteAccessToDocument(dir.filePath(QStringLiteral("c1/v2/d2"))));
    // removeFolder deletes the whole tree even though both nested files are read-only, and a
    // second call on the removed folder does not throw.
    runTask(DocumentCache::removeFolder(dir.filePath(QStringLiteral("c1"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c1"))));
    EXPECT_NO_THROW(runTask(DocumentCache::removeFolder(dir.filePath(QStringLiteral("c1")))));

    // A missing source file makes copyFile throw ServiceError.
    EXPECT_THROW(runTask(DocumentCache::copyFile(dir.filePath(QStringLiteral("missing")),
                                                 dir.filePath(QStringLiteral("t")))),
                 ServiceError);
}

#ifdef Q_OS_UNIX
TEST(ServicesCacheFiles, FoldersAndFilesArePrivateToTheOwner)
{
    ensureTestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr QFile::Permissions ownerFolder =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions ownerReadOnly = QFile::ReadOwner;
    constexpr QFile::Permissions open = ownerFile | QFile::ReadGroup | QFile::ReadOther;
    // The *User bits say what the running user may do, which for root is everything: compare
    // the mode bits alone.
    const auto mode = [](const QString &path) {
        return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };

    // Every folder made on the way is closed, and so is one an earlier run left open.
    const QString root = dir.filePath(QStringLiteral("cache"));
    // One call creates cache, c1 and v1, and each must end with only owner read, write and
    // execute.
    DocumentCache::makeFolder(root + QStringLiteral("/c1/v1"));
    for (const char *folder : {"", "/c1", "/c1/v1"})
        EXPECT_EQ(mode(root + QLatin1String(folder)), ownerFolder) << folder;
    const QString earlier = root + QStringLiteral("/c1/v0");
    // v0 is first made readable by group and others; makeFolder on this existing folder must still
    // narrow it to the owner.
    ASSERT_TRUE(QDir().mkdir(earlier, open | QFile::ExeOwner));
    DocumentCache::makeFolder(earlier);
    EXPECT_EQ(mode(earlier), ownerFolder);
    // The temporary folder was not made by makeFolder, so it only has to include the owner bits.
    EXPECT_EQ(mode(dir.path()) & ownerFolder, ownerFolder);

    // A copy of a picked file that every user may read is the owner's alone, then read-only.
    const QString picked = dir.filePath(QStringLiteral("picked.txt"));
    writeFile(picked, "content");
    // The picked file is made readable by group and others before copying.
    ASSERT_TRUE(QFile::setPermissions(picked, open));
    const QString cached = root + QStringLiteral("/c1/v1/d1.txt");
    runTask(DocumentCache::copyFile(picked, cached));
    // The copy drops the group and other bits and is owner read-write, then owner read-only once
    // write access is denied, while the source keeps its mode.
    EXPECT_EQ(mode(cached), ownerFile);
    runTask(DBServices::instance().denyWriteAccessToDocument(cached));
    EXPECT_EQ(mode(cached), ownerReadOnly);
    EXPECT_EQ(mode(picked), open);
}
#endif
