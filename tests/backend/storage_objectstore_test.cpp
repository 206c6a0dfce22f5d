/*
 * Exercises ObjectStore against real folders inside a temporary directory made for each test. Each
 * case builds a store over the "data" subfolder, writes its source files under "local", and checks
 * upload, download, exists and remove through their results and failure codes. Because the fixture
 * and its QTemporaryDir are created per test, cases share no state. The later cases fix how names
 * behave: an object and an object below it can both exist, dots inside a segment are allowed, and
 * unsafe names are refused with "invalid-argument" before anything is written.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <backend/storage/objectstore.h>
#include <gtest/gtest.h>

using qv::backend::ObjectStore;

namespace {

// Creates any missing parent folders first, so tests can write to nested paths such as
// "copies/out". A failed open stops only this helper: gtest fatal assertions return from the
// current void function, not from the test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Returns a "<missing>" marker rather than an empty array when the file cannot be opened, so a
// missing file never compares equal to expected content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ObjectStoreTest : public ::testing::Test
{
protected:
    // Test-side files live under "local", apart from the store's "data" folder. The file listing
    // at the end of RefusesNamesThatCouldLeaveTheStorageFolder depends on this split.
    QString local(const QString &name) const
    {
        return m_temp.filePath(QStringLiteral("local/") + name);
    }
    QString data() const { return m_temp.filePath(QStringLiteral("data")); }

    // Deleted with its contents when the fixture is destroyed. Its root is walked after the
    // refused calls to find stray writes.
    QTemporaryDir m_temp;
};

TEST_F(ObjectStoreTest, UploadDownloadReplaceAndDelete)
{
    const ObjectStore store(data());
    // Spaces, parentheses and several dots in one name check that ordinary file-name characters
    // are accepted.
    const QString name = QStringLiteral("cases/C1/versions/V1/Report v2 (final).pdf.enc");
    // The explicit length of 11 keeps the embedded NUL byte; a plain literal would stop after
    // "first".
    writeFile(local(QStringLiteral("one")), QByteArray("first\0bytes", 11));
    ASSERT_TRUE(store.upload(name, local(QStringLiteral("one"))));
    EXPECT_TRUE(store.exists(name));

    ASSERT_TRUE(store.download(name, local(QStringLiteral("copies/out"))));
    EXPECT_EQ(readAll(local(QStringLiteral("copies/out"))), QByteArray("first\0bytes", 11));

    writeFile(local(QStringLiteral("two")), "second");
    // Uploading to an existing name replaces its content, and the second download overwrites the
    // earlier local copy.
    ASSERT_TRUE(store.upload(name, local(QStringLiteral("two"))));
    ASSERT_TRUE(store.download(name, local(QStringLiteral("copies/out"))));
    EXPECT_EQ(readAll(local(QStringLiteral("copies/out"))), QByteArray("second"));

    ASSERT_TRUE(store.remove(name));
    EXPECT_FALSE(store.exists(name));
    // Checks the whole chain "cases/C1/versions/V1" under the store folder, not just the object
    // file.
    EXPECT_TRUE(QDir(store.folder()).isEmpty()) << "emptied folders go with the object";
}

TEST_F(ObjectStoreTest, MissingObjectsAreNotFoundAndLeaveTheLocalFile)
{
    const ObjectStore store(data());
    writeFile(local(QStringLiteral("keep")), "local");
    // The local target already holds "local", and a not-found download must leave it untouched, as
    // checked below.
    const auto download = store.download(QStringLiteral("a/none"), local(QStringLiteral("keep")));
    ASSERT_FALSE(download);
    EXPECT_EQ(download.failure().code, QStringLiteral("object-not-found"));
    EXPECT_EQ(download.failure().message,
              QStringLiteral("No object exists at the desired reference."));
    EXPECT_EQ(readAll(local(QStringLiteral("keep"))), QByteArray("local"));

    const auto removal = store.remove(QStringLiteral("a/none"));
    ASSERT_FALSE(removal);
    EXPECT_EQ(removal.failure().code, QStringLiteral("object-not-found"));

    // A local file that does not exist makes the upload fail, and the object must not appear.
    const auto upload = store.upload(QStringLiteral("a/b"), local(QStringLiteral("absent")));
    ASSERT_FALSE(upload);
    EXPECT_FALSE(store.exists(QStringLiteral("a/b")));
}

TEST_F(ObjectStoreTest, AnObjectAndAnObjectBelowItCoexist)
{
    const ObjectStore store(data());
    writeFile(local(QStringLiteral("x")), "x");
    writeFile(local(QStringLiteral("y")), "y");
    ASSERT_TRUE(store.upload(QStringLiteral("a"), local(QStringLiteral("x"))));
    ASSERT_TRUE(store.upload(QStringLiteral("a/b"), local(QStringLiteral("y"))));
    // "a.o/b" is a third name that must not clash with "a" or with "a/b".
    ASSERT_TRUE(store.upload(QStringLiteral("a.o/b"), local(QStringLiteral("y"))));
    ASSERT_TRUE(store.download(QStringLiteral("a"), local(QStringLiteral("out"))));
    EXPECT_EQ(readAll(local(QStringLiteral("out"))), QByteArray("x"));
    ASSERT_TRUE(store.download(QStringLiteral("a/b"), local(QStringLiteral("out"))));
    EXPECT_EQ(readAll(local(QStringLiteral("out"))), QByteArray("y"));
}

TEST_F(ObjectStoreTest, RefusesNamesThatCouldLeaveTheStorageFolder)
{
    const ObjectStore store(data());
    writeFile(local(QStringLiteral("payload")), "payload");
    // Each entry is tried with upload, download and remove. The list covers an empty name, an
    // absolute path, ".." and "." segments, backslash separators, an empty segment, a trailing
    // slash and an embedded NUL.
    const QString names[] = {
        QString(),
        QStringLiteral("/etc/passwd"),
        QStringLiteral(".."),
        QStringLiteral("../outside"),
        QStringLiteral("a/../../outside"),
        QStringLiteral("a/./b"),
        QStringLiteral("a\\..\\b"),
        QStringLiteral("a//b"),
        QStringLiteral("a/"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // All three calls run while the initializer list is built, before any assertion, so every
        // operation is attempted for each name.
        for (const auto &result :
             {store.upload(name, local(QStringLiteral("payload"))),
              store.download(name, local(QStringLiteral("got"))), store.remove(name)}) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.failure().code, QStringLiteral("invalid-argument"));
        }
    }
    // Nothing was written anywhere in the temporary folder but the local payload.
    QStringList files;
    // Walks every file under the temporary root, including the data folder. A stray write from a
    // refused call, such as "../outside" landing next to "data", would show up here.
    for (QDirIterator it(m_temp.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    EXPECT_EQ(files, QStringList{local(QStringLiteral("payload"))});
}

TEST_F(ObjectStoreTest, NamesWithDotsInsideSegmentsAreKept)
{
    const ObjectStore store(data());
    writeFile(local(QStringLiteral("p")), "p");
    // A dot inside a segment, a leading-dot segment, a dotted folder segment, and non-ASCII text
    // with spaces must all be accepted. Only the exact "." and ".." segments above are refused.
    for (const QString &name : {QStringLiteral("a..b"), QStringLiteral(".hidden/x"),
                                QStringLiteral("dir.d/file.o"), QStringLiteral("ü n i/ç ø.txt")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(store.upload(name, local(QStringLiteral("p"))));
        EXPECT_TRUE(store.exists(name));
        // Removing inside the loop keeps each name independent of the ones before it.
        ASSERT_TRUE(store.remove(name));
    }
}

} // namespace
