/*
 * Drives DocumentActions::run through its menu actions (update, delete, export, and empty or
 * unknown choices) against the in-memory services, scripted prompts and a recording opener, and
 * checks what each action asks, logs and reports. The fixture points the context at case1 and
 * draft version v4. It uses one temporary directory as the application cache, so cached documents
 * live under the cache's case1/v4 folder, and another as the export target. Each test presets
 * prompt answers or stored bytes, runs one action, then compares the service call log and the
 * messages shown.
 */
#include "apptestsupport.h"
#include "documentactions_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <db_schema/changestatus.h>
#include <gtest/gtest.h>
#include <workspace/documentactions/documentactions.h>

namespace {

using namespace ChangeStatus;

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        // Both temporary directories must exist: the cache path becomes appDirectory, and the
        // export tests copy into the target.
        ASSERT_TRUE(m_cache.isValid());
        ASSERT_TRUE(m_target.isValid());
        m_context.currentCase.caseId = QStringLiteral("case1");
        m_context.currentVersion = makeVersion(QStringLiteral("v4"), 400, true);
        m_context.selectedCaseId = QStringLiteral("case1");
        m_context.selectedVersionId = QStringLiteral("v4");
        m_context.appDirectory = m_cache.path();
    }

    void run(const QString &action, const QVVersionDocument &document)
    {
        // Every check after run relies on the action having finished inside runAppTask.
        runAppTask(m_actions.run(action, m_context, document));
    }

    QString cacheFile(const QString &fileName) const
    {
        // This follows the cache layout appDirectory/caseId/versionId/fileName; the export test
        // names the file by document id plus extension, e.g. d4.txt.
        return m_cache.path() + QStringLiteral("/case1/v4/") + fileName;
    }

    void writeReadOnly(const QString &path, const QByteArray &content) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The cached file is left read-only, so the export test can check that the copy is
        // writable rather than inheriting these permissions.
        file.setPermissions(QFile::ReadOwner | QFile::ReadUser);
    }

    QByteArray read(const QString &path) const
    {
        QFile file(path);
        // A missing or unreadable file reads as empty bytes, so a failed export compares unequal
        // instead of aborting the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_cache;
    QTemporaryDir m_target;
    WorkspaceDocumentContext m_context;
    FakeActionServices m_services;
    ScriptedActionPrompts m_prompts;
    RecordingOpener m_opener;
    // The last constructor argument is a no-op callback; these tests observe only the services,
    // prompts and opener.
    DocumentActions m_actions{&m_services, &m_prompts, &m_opener, [](const QString &, bool) {
                              }};
};

TEST_F(MenuTest, UpdateAsksForOneFileOfTheDocumentsExtension)
{
    const QVVersionDocument document =
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), unchanged,
                     QStringLiteral("xlsx"), QStringLiteral("budget"));

    // fileAnswer is still empty, so the picker returns no file and the action stops without any
    // service call or message.
    run(QStringLiteral("update"), document); // cancelled
    ASSERT_EQ(m_prompts.fileRequests.size(), 1);
    // The title is the selectFile key, two spaces, then the name plus extension; the extension
    // list limits the dialog to xlsx.
    EXPECT_EQ(m_prompts.fileRequests.first().first, QLatin1String("selectFile  budget.xlsx"));
    EXPECT_EQ(m_prompts.fileRequests.first().second, QStringList{QStringLiteral("xlsx")});
    EXPECT_TRUE(m_services.calls.isEmpty());
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    m_prompts.fileAnswer =
        PickedFile{QStringLiteral("budget2.xlsx"), QStringLiteral("/home/u/budget2.xlsx"), 12};
    run(QStringLiteral("update"), document);
    // The update call carries the picked path, case, version, document id and the cache directory
    // as appDirectory.
    EXPECT_EQ(
        m_services.calls,
        QStringList{QStringLiteral("update /home/u/budget2.xlsx case1 v4 d4 ") + m_cache.path()});
}

TEST_F(MenuTest, UpdateOfADocumentWithoutExtensionAllowsAnyFile)
{
    const QVVersionDocument document =
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added,
                     QStringLiteral("-"), QStringLiteral("README"));
    // An extension of "-" means none: the title shows the bare name and no extension filter is
    // passed.
    run(QStringLiteral("update"), document);
    ASSERT_EQ(m_prompts.fileRequests.size(), 1);
    EXPECT_EQ(m_prompts.fileRequests.first().first, QLatin1String("selectFile  README"));
    EXPECT_TRUE(m_prompts.fileRequests.first().second.isEmpty());
}

TEST_F(MenuTest, DeleteOrUndeleteByStatus)
{
    const QList<QPair<qint64, QString>> cases = {{added, QStringLiteral("delete d4")},
                                                 {modified, QStringLiteral("delete d4")},
                                                 {unchanged, QStringLiteral("delete d4")},
                                                 {removed, QStringLiteral("undelete d4")}};
    // Every status except removed deletes; removed undeletes. The log is cleared each round so
    // each run is checked alone.
    for (const auto &[status, expected] : cases) {
        m_services.calls.clear();
        run(QStringLiteral("delete"),
            makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), status));
        EXPECT_EQ(m_services.calls, QStringList{expected}) << status;
    }
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(MenuTest, MenuClosedWithoutChoiceDoesNothing)
{
    const QVVersionDocument document =
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added);
    // Both an empty choice and an unrecognised one return without touching the services or
    // prompts.
    run(QString(), document);
    run(QStringLiteral("unknown"), document);
    EXPECT_TRUE(m_services.calls.isEmpty());
    EXPECT_TRUE(m_prompts.fileRequests.isEmpty());
    EXPECT_TRUE(m_prompts.folderRequests.isEmpty());
}

TEST_F(MenuTest, CancelledExportSaysSo)
{
    run(QStringLiteral("export"),
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added));
    // folderAnswer is unset, so the folder picker cancels and the action reports exportCanceled.
    EXPECT_EQ(m_prompts.folderRequests, QStringList{QStringLiteral("Pick a folder")});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("exportCanceled")});
    EXPECT_TRUE(m_services.calls.isEmpty());
}

TEST_F(MenuTest, ExportCopiesTheCachedFileUnderItsNameAsAWritableFile)
{
    writeReadOnly(cacheFile(QStringLiteral("d4.txt")), "cached text");
    m_prompts.folderAnswer = m_target.path();
    // The cache already holds d4.txt, so export copies it without a download and names the copy
    // name plus extension; minutes.final keeps its inner dot, giving minutes.final.txt.
    run(QStringLiteral("export"),
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added,
                     QStringLiteral("txt"), QStringLiteral("minutes.final")));
    const QString exported = m_target.filePath(QStringLiteral("minutes.final.txt"));
    EXPECT_EQ(read(exported), QByteArray("cached text"));
    EXPECT_TRUE(QFileInfo(exported).isWritable());
    EXPECT_TRUE(m_services.calls.isEmpty());
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("documentExported")});
}

TEST_F(MenuTest, ExportDownloadsAMissingDocumentWithoutExtensionFirst)
{
    m_services.stored[QStringLiteral("ref-d4")] = "stored bytes";
    m_prompts.folderAnswer = m_target.path();
    run(QStringLiteral("export"),
        makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added,
                     QStringLiteral("-"), QStringLiteral("LICENSE")));
    // No cached file exists, so the document is first downloaded into the cache's case1/v4 folder
    // under its bare id d4, because the extension is "-"; the exported copy is then named LICENSE
    // with no suffix.
    EXPECT_EQ(m_services.calls,
              QStringList{QStringLiteral("download ref-d4 %1 d4")
                              .arg(m_cache.path() + QStringLiteral("/case1/v4"))});
    EXPECT_EQ(read(m_target.filePath(QStringLiteral("LICENSE"))), QByteArray("stored bytes"));
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("documentExported")});
}

TEST_F(MenuTest, ExportThatCannotCopyReportsAFailure)
{
    struct Case
    {
        const char *why;
        QString name;
        bool stored;
    };
    // There are three failures: nothing is stored, so the download writes nothing; the name climbs
    // out of the folder; and the name contains a separator.
    const QList<Case> cases = {
        {"download failed", QStringLiteral("minutes"), false},
        {"name leaves the folder", QStringLiteral("../outside"), true},
        {"name is a path", QStringLiteral("sub/inner"), true},
    };
    // Exporting into target/inner makes ../outside resolve into the target itself, and the final
    // check proves that no file appeared there.
    m_prompts.folderAnswer = m_target.filePath(QStringLiteral("inner"));
    QDir().mkpath(*m_prompts.folderAnswer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_prompts.messages.clear();
        // stored is reset for each case, so only the cases marked stored find bytes to download.
        m_services.stored.clear();
        if (c.stored)
            m_services.stored[QStringLiteral("ref-d4")] = "bytes";
        run(QStringLiteral("export"),
            makeDocument(QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), added,
                         QStringLiteral("txt"), c.name));
        EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("errorOperation")});
    }
    EXPECT_FALSE(QFile::exists(m_target.filePath(QStringLiteral("outside.txt"))));
}

} // namespace
