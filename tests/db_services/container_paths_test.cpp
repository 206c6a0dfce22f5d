/*
 * Checks how a document's storage object path and its local cache path are built from case,
 * version, document id and extension, and how the cache helpers build folders, file names and the
 * encrypted sibling path. The table test feeds the same inputs to both builders, so their naming
 * rules must stay in step.
 */
#include <db_services/container/documentcachepath.h>
#include <db_services/container/storageobjectpath.h>
#include <gtest/gtest.h>

using namespace qv::services;

namespace {

// One table row: the extension given to both builders and the path each of them must return.
struct PathCase
{
    const char *extension;
    const char *objectPath;
    const char *cachePath;
};

TEST(DocumentPathsTest, NamesFollowTheExtensionRule)
{
    // The rows cover a plain extension, the "-" extension that gives a name with no dot, a
    // two-part extension kept whole, and an empty extension that still leaves a trailing dot.
    const PathCase cases[] = {
        {"pdf", "Root/case1/ver2/doc3.pdf.encrypted", "/home/ann/Documents/case1/ver2/doc3.pdf"},
        {"-", "Root/case1/ver2/doc3.encrypted", "/home/ann/Documents/case1/ver2/doc3"},
        {"tar.gz", "Root/case1/ver2/doc3.tar.gz.encrypted",
         "/home/ann/Documents/case1/ver2/doc3.tar.gz"},
        {"", "Root/case1/ver2/doc3..encrypted", "/home/ann/Documents/case1/ver2/doc3."},
    };
    for (const PathCase &c : cases) {
        // Labels any failure with the row's extension, so the failing row can be told apart.
        SCOPED_TRACE(c.extension);
        const QString extension = QString::fromUtf8(c.extension);
        EXPECT_EQ(StorageObjectPath::forDocument(QStringLiteral("case1"), QStringLiteral("ver2"),
                                                 QStringLiteral("doc3"), extension),
                  QString::fromUtf8(c.objectPath));
        EXPECT_EQ(DocumentCachePath::forDocument(QStringLiteral("/home/ann/Documents"),
                                                 QStringLiteral("case1"), QStringLiteral("ver2"),
                                                 QStringLiteral("doc3"), extension),
                  QString::fromUtf8(c.cachePath));
    }
}

TEST(DocumentPathsTest, CacheFoldersAndContainersSitBesideTheDocument)
{
    EXPECT_EQ(DocumentCachePath::versionFolder(QStringLiteral("/home/ann/Documents"),
                                               QStringLiteral("c"), QStringLiteral("v")),
              QStringLiteral("/home/ann/Documents/c/v"));
    // A documents directory given with a trailing separator gets no second one.
    EXPECT_EQ(DocumentCachePath::versionFolder(QStringLiteral("/home/ann/Documents/"),
                                               QStringLiteral("c"), QStringLiteral("v")),
              QStringLiteral("/home/ann/Documents/c/v"));
    // fileName keeps the same "-" rule as forDocument: no extension and no dot.
    EXPECT_EQ(DocumentCachePath::fileName(QStringLiteral("d"), QStringLiteral("-")),
              QStringLiteral("d"));
    EXPECT_EQ(DocumentCachePath::containerPath(QStringLiteral("/a/c/v/d.xlsx")),
              QStringLiteral("/a/c/v/d.xlsx.encrypted"));
}

} // namespace
