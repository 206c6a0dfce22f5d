/*
 * Tests how the document services attach picked files to a version, replace a document's file,
 * delete and restore document records, and what they report. Each test writes picked files into a
 * scratch folder and runs a service through await. It then checks the stored versiondocuments
 * records, the cache files under the app directory's c1/v1 folder, and the crash reporter's
 * records. The fixture's pinned clock moves one millisecond at every reading, which makes created
 * and lastUpdated predictable.
 */
#include "services_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <db_schema/recordtime.h>

using qv::Timestamp;
using qv::Value;
using qv::ValueMap;

namespace {

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isReadOnly(const QString &path)
{
    // The owner bits as stored: the effective "user" bits stay set for a superuser.
    return !(QFile::permissions(path) & QFile::WriteOwner);
}

} // namespace

class DocumentServices : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        m_appDirectory = m_env->scratchPath(text("Documents"));
        QDir().mkpath(m_appDirectory);
    }

    // Returns the name, the path and the byte size. Picking the same name twice overwrites the
    // earlier file, so both returned entries point at the latest content.
    PickedFile pick(const char *name, const QByteArray &content)
    {
        const QString folder = m_env->scratchPath(text("picked"));
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + text(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return {text(name), path, content.size()};
    }

    QString cachePath(const QString &id, const QString &extension)
    {
        // The extension "-" means none. A document X with extension pdf is cached as c1/v1/X.pdf,
        // and one with "-" is cached as plain c1/v1/X.
        const QString file =
            extension == QLatin1String("-") ? id : id + QLatin1Char('.') + extension;
        return m_appDirectory + text("/c1/v1/") + file;
    }

    QList<QVVersionDocument> documentsOf(const char *versionId)
    {
        QList<QVVersionDocument> result;
        // The query only fixes the version, so callers must not rely on the pick order.
        for (const ValueMap &map :
             where(text("versiondocuments"), text("versionId"), text(versionId)))
            result.append(QVVersionDocument::fromJson(map));
        return result;
    }

    QString m_appDirectory;
};

TEST_F(DocumentServices, AttachedFilesGetRecordsAndReadOnlyCacheFiles)
{
    const QList<PickedFile> files = {pick("report.final.pdf", "pdf one"), pick("README", "read me"),
                                     pick(".env", "env"), pick("report.final.pdf", "pdf two")};
    // The last two picks share a name: the second overwrote the first picked file on disk.
    await(services().newFilesFromOS(files, text("c1"), text("v1"), m_appDirectory));
    const QList<QVVersionDocument> documents = documentsOf("v1");
    ASSERT_EQ(documents.size(), 4);

    const struct
    {
        const char *name;
        const char *extension;
    } expected[] = {{"report.final", "pdf"}, {"README", "-"}, {"", "env"}, {"report.final", "pdf"}};
    QStringList names;
    for (const QVVersionDocument &d : documents) {
        EXPECT_EQ(d.status, 1);
        EXPECT_EQ(d.orgStatus, 1);
        EXPECT_EQ(d.origin, d.versionDocumentId);
        EXPECT_EQ(d.reference, text("-"));
        // Created and lastUpdated took successive clock readings, so they lie exactly 1000
        // microseconds apart.
        EXPECT_EQ(d.lastUpdated, d.created.addMicroseconds(1000));
        const QString cached = cachePath(d.versionDocumentId, d.extension);
        EXPECT_TRUE(QFileInfo::exists(cached)) << cached.toStdString();
        EXPECT_TRUE(isReadOnly(cached)) << cached.toStdString();
        names.append(d.name + QLatin1Char('|') + d.extension);
    }
    QStringList wanted;
    for (const auto &e : expected)
        wanted.append(text(e.name) + QLatin1Char('|') + text(e.extension));
    // Both sides are sorted, because the stored order need not match the pick order.
    names.sort();
    wanted.sort();
    EXPECT_EQ(names, wanted);
    // A run in which every file copies reports nothing.
    EXPECT_TRUE(reportLines().isEmpty());
}

TEST_F(DocumentServices, AFailedCopyKeepsItsRecordAndTheOtherFiles)
{
    PickedFile missing = pick("b.txt", "b");
    // Removing the source makes only this copy fail, while its record is still written.
    QFile::remove(missing.path);
    const QList<PickedFile> files = {pick("a.txt", "a"), missing, pick("c.txt", "c")};
    await(services().newFilesFromOS(files, text("c1"), text("v1"), m_appDirectory));

    const QList<QVVersionDocument> documents = documentsOf("v1");
    ASSERT_EQ(documents.size(), 3);
    int cached = 0;
    for (const QVVersionDocument &d : documents) {
        const bool present = QFileInfo::exists(cachePath(d.versionDocumentId, d.extension));
        // Stored names drop the extension, so the missing file is the document named b, not b.txt.
        EXPECT_EQ(present, d.name != text("b")) << d.name.toStdString();
        cached += present;
    }
    EXPECT_EQ(cached, 2);
    // The case and version keys come first, then a single log for the failed copy.
    const QStringList transcript = reportTranscript();
    ASSERT_EQ(transcript.size(), 3);
    EXPECT_EQ(transcript[0], text("setCustomKey(caseId|c1)"));
    EXPECT_EQ(transcript[1], text("setCustomKey(versionId|v1)"));
    EXPECT_TRUE(
        transcript[2].startsWith(text("log(newFilesFromOS failed with Error: Could not copy ")));
}

TEST_F(DocumentServices, ReplacingChoosesItsBranchByTheStatusAndTakesTheNewSize)
{
    const struct
    {
        qint64 orgStatus;
        qint64 status;
        qint64 expectedStatus;
        bool newTime;
    } cases[] = {
        {1, 1, 1, false}, {1, 3, 3, false}, {4, 4, 2, true}, {4, 2, 2, true}, {4, 3, 2, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString id = text("d%1").arg(++n);
        const QVVersionDocument document = putDocument(id, text("c1"), text("v1"), c.status, 77,
                                                       text("old"), text("txt"), c.orgStatus);
        const QString cached = cachePath(id, text("txt"));
        // The first replacement leaves a read-only cache file, so the second one proves that a
        // read-only file can still be replaced.
        await(services().updateDocumentFromOS({pick("first.txt", "old")}, text("c1"), text("v1"),
                                              document, m_appDirectory));
        ASSERT_TRUE(isReadOnly(cached));
        await(services().updateDocumentFromOS({pick("second.txt", "new content")}, text("c1"),
                                              text("v1"), document, m_appDirectory));
        EXPECT_EQ(readFile(cached), QByteArray("new content")) << n;
        EXPECT_TRUE(isReadOnly(cached)) << n;

        const QVVersionDocument after =
            QVVersionDocument::fromJson(stored(text("versiondocuments/") + id));
        EXPECT_EQ(after.status, c.expectedStatus) << n;
        EXPECT_EQ(after.lastUpdated != document.lastUpdated, c.newTime) << n;
        // The size comes from the new file: 11 bytes for "new content", not the stored 77.
        EXPECT_EQ(after.size, QByteArray("new content").size()) << n;
        // The stored name stays, even though the picked file is called second.txt.
        EXPECT_EQ(after.name, text("old")) << n;
    }
    EXPECT_TRUE(reportLines().isEmpty());

    // Replacing twice gives a newer time each time.
    const QVVersionDocument carried = putDocument(text("e"), text("c1"), text("v1"), 4);
    await(services().updateDocumentFromOS({pick("x.pdf", "1")}, text("c1"), text("v1"), carried,
                                          m_appDirectory));
    const Timestamp first =
        QVVersionDocument::fromJson(stored(text("versiondocuments/e"))).lastUpdated;
    await(services().updateDocumentFromOS({pick("x.pdf", "2")}, text("c1"), text("v1"), carried,
                                          m_appDirectory));
    // The comparison is strict because every clock reading is one millisecond later than the one
    // before.
    EXPECT_GT(QVVersionDocument::fromJson(stored(text("versiondocuments/e"))).lastUpdated, first);
}

TEST_F(DocumentServices, RemovingRestoringListingAndTheirReports)
{
    const QVVersionDocument carried = putDocument(text("d1"), text("c1"), text("v1"), 4);
    const QVVersionDocument added = putDocument(text("d2"), text("c1"), text("v1"), 1);
    // Both a record with orgStatus 4 and one with orgStatus 1 return to their own orgStatus after
    // the round trip.
    for (const QVVersionDocument &d : {carried, added}) {
        await(services().deleteVersionDocument(d));
        EXPECT_EQ(
            stored(text("versiondocuments/") + d.versionDocumentId).value(text("status")).toInt(),
            3);
        await(services().undeleteVersionDocument(d));
        EXPECT_EQ(
            stored(text("versiondocuments/") + d.versionDocumentId).value(text("status")).toInt(),
            d.orgStatus);
    }
    // Listing an unknown version gives an empty list and does not count as a failure.
    EXPECT_TRUE(await(services().findManyVersionDocuments(text("empty"))).isEmpty());
    EXPECT_TRUE(reportLines().isEmpty());

    QVVersionDocument gone = carried;
    // A copy of a stored record under an id that is not stored, so each service that touches it
    // fails.
    gone.versionDocumentId = text("gone");
    await(services().updateDocumentFromOS({pick("x.pdf", "1")}, text("c1"), text("v1"), gone,
                                          m_appDirectory));
    await(services().deleteVersionDocument(gone));
    const QStringList transcript = reportTranscript();
    // There are seven calls: the update's four custom keys and its log, then the delete's one key
    // and its log.
    ASSERT_EQ(transcript.size(), 7);
    EXPECT_EQ(transcript.mid(0, 4),
              (QStringList{text("setCustomKey(App Directory|") + m_appDirectory + QLatin1Char(')'),
                           text("setCustomKey(caseId|c1)"), text("setCustomKey(versionId|v1)"),
                           text("setCustomKey(versionDocumentId|gone)")}));
    EXPECT_TRUE(transcript[4].startsWith(
        text("log(updateDocumentsFromOS failed with Error: [database/not-found]")));
    EXPECT_EQ(transcript[5], text("setCustomKey(versionDocumentId|gone)"));
    EXPECT_TRUE(transcript[6].startsWith(text("log(deleteVersionDocument failed with Error: ")));
    // The status change came first and failed, so no file was cached for it.
    EXPECT_FALSE(QFileInfo::exists(cachePath(text("gone"), text("pdf"))));
}

TEST_F(DocumentServices, AReplacementThatCannotBeCopiedKeepsTheCachedFile)
{
    const QVVersionDocument carried =
        putDocument(text("d1"), text("c1"), text("v1"), 4, 77, text("old"), text("txt"), 4);
    const QString cached = cachePath(text("d1"), text("txt"));
    await(services().updateDocumentFromOS({pick("first.txt", "kept content")}, text("c1"),
                                          text("v1"), carried, m_appDirectory));
    ASSERT_EQ(readFile(cached), QByteArray("kept content"));

    PickedFile missing = pick("gone.txt", "never read");
    QFile::remove(missing.path);
    // The picked file may be the cached file itself: it replaces itself with its own content.
    const PickedFile itself{text("d1.txt"), cached, 12};
    const struct
    {
        PickedFile file;
        int reports;
    } cases[] = {{missing, 1}, {itself, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.path.toStdString());
        // Clearing first makes the report count belong to this case alone.
        clearReports();
        await(services().updateDocumentFromOS({c.file}, text("c1"), text("v1"), carried,
                                              m_appDirectory));
        EXPECT_EQ(readFile(cached), QByteArray("kept content"));
        EXPECT_TRUE(isReadOnly(cached));
        // Hidden files are listed too, so any extra file left beside the cache file fails the
        // check, dot-named or not.
        EXPECT_EQ(QDir(m_appDirectory + text("/c1/v1")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{text("d1.txt")});
        EXPECT_EQ(reportLines().size(), c.reports);
    }
}
