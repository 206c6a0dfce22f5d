// The whole exchange through the panes on the embedded backend: a member prepares and sends
// a version, the recipient reads it and opens a document.
#include "panes_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <backend/database/documentstore.h>
#include <db_services/dbservices.h>
#include <db_services/documentcache.h>
#include <workspace/documentactions/servicedocumentactions.h>
#include <workspace/panes/documentopen.h>
#include <workspace/panes/documentpanemodel.h>
#include <workspace/panes/versionactions.h>
#include <workspace/panes/versionpanemodel.h>

namespace {

// Adds two things to the pane fixture: an encryption key loader tied to each deployment, and a
// count of a version's records in a collection.
class PanesExchangeTest : public PanesTest
{
protected:
    // The base SetUp has to run first, because it creates m_env, and the loader reads the document
    // key from m_env. The lambda captures that key by value, so it does not depend on m_env
    // staying alive.
    void SetUp() override
    {
        PanesTest::SetUp();
        // The service object keeps the first key it loads; each test's deployment has its own.
        DBServices::setEncryptionKeyLoader([key = m_env->settings().documentKey] { return key; });
    }
    void TearDown() override
    {
        // The loader is cleared before the base TearDown destroys the environment, so no later
        // test can get this deployment's key through it.
        DBServices::setEncryptionKeyLoader({});
        PanesTest::TearDown();
    }

    // Counts every record of the collection whose versionId field matches, whatever its status.
    // The steps below wait on this count to see that asynchronous writes have landed.
    int recordsOf(const QString &collection, const QString &versionId) const
    {
        return where(collection, QStringLiteral("versionId"), qv::Value(versionId)).size();
    }
};

// If the file cannot be opened, readAll returns an empty array. The comparison with the expected
// text then fails instead of crashing.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST_F(PanesExchangeTest, AMemberSendsTwoDocumentsAndTheRecipientReadsThem)
{
    // The case is created with "ann" as its only participant. newVersion then gives her the draft
    // that the version pane should show.
    DBServices &services = DBServices::instance();
    const std::optional<QVCase> created =
        await(services.newCase(QStringLiteral("Lease"), {QStringLiteral("ann")}));
    ASSERT_TRUE(created);
    ASSERT_TRUE(
        await(services.newVersion(QStringLiteral("ann"), QStringLiteral("Ann Author"), *created)));

    // Ann selects the case and right-clicks her draft.
    m_state->currentCase = *created;
    VersionPaneModel annVersions(*m_state);
    selectCase(*m_state, *created);
    // The pane fills from a live query, so the row count is polled rather than read at once.
    ASSERT_TRUE(spinUntil([&] { return annVersions.rows().size() == 1; }));
    const QVVersion draft = annVersions.rows()[0].version;
    ASSERT_TRUE(draft.draft);
    // Makes the draft current the way a secondary press on its row does, before any menu item
    // runs.
    VersionActions::selectForMenu(*m_state, 0, draft);

    ScriptedVersionPrompts prompts;
    // The contract text is kept so it can be compared with Bob's decrypted copy at the end.
    const QByteArray contract = "The lease runs for two years.\n";
    prompts.answer = {scratchFile(QStringLiteral("contract.txt"), contract),
                      scratchFile(QStringLiteral("rent.csv"), "month,amount\n1,900\n")};
    // The "addDoc" item takes both scripted files from prompts.answer. Waiting for two
    // versiondocuments records shows that each file got its own record.
    await(VersionActions::runMenuItem(m_state.get(), &prompts, QStringLiteral("addDoc"), draft));
    ASSERT_TRUE(spinUntil(
        [&] { return recordsOf(QStringLiteral("versiondocuments"), draft.versionId) == 2; }));

    // The address is queued with surrounding spaces and capitals. Reaching two versionusers
    // records shows that this input still produced a record.
    m_dialogs->answerInput(QStringLiteral(" Bob@Example.test "));
    await(VersionActions::runMenuItem(m_state.get(), &prompts, QStringLiteral("addRecipient"),
                                      draft));
    ASSERT_TRUE(
        spinUntil([&] { return recordsOf(QStringLiteral("versionusers"), draft.versionId) == 2; }));
    // The cache copies are written after their records.
    const auto documents = where(QStringLiteral("versiondocuments"), QStringLiteral("versionId"),
                                 qv::Value(draft.versionId));
    // Each cache path is built from the case, version, document id and extension. Sending only
    // starts once every copy exists on disk.
    for (const qv::ValueMap &document : documents) {
        const QVVersionDocument record = QVVersionDocument::fromJson(document);
        ASSERT_TRUE(spinUntil([&] {
            return QFileInfo::exists(
                DocumentCache::filePath(appDirectory(), created->caseId, draft.versionId,
                                        record.versionDocumentId, record.extension));
        }));
    }

    // A successful send shows no info dialog. It clears the draft flag both in the store and in
    // the current version, and it leaves no upload pending.
    await(VersionActions::send(m_state.get(), draft));
    EXPECT_TRUE(m_dialogs->kinds().count(RecordingDialogPresenter::Kind::Info) == 0);
    EXPECT_FALSE(stored(QStringLiteral("versions/") + draft.versionId)
                     .value(QStringLiteral("draft"))
                     .toBool());
    EXPECT_FALSE(m_state->currentVersion.draft);
    EXPECT_FALSE(m_state->isUpLoading(draft.versionId));
    // The redraw restarts the live queries, so the row can show the version as sent. The one
    // unread receipt counted there is Bob's.
    redraw(*m_state);
    ASSERT_TRUE(spinUntil([&] {
        return annVersions.status() == PaneStatus::Ready && annVersions.rows().size() == 1 &&
               annVersions.rows()[0].sent;
    }));
    EXPECT_EQ(annVersions.rows()[0].unreadReceiptCount, 1);

    // Bob, on his own computer, finds the case unread and the version bold.
    RecordingWorkspaceHost bobHost;
    // Bob gets his own host and cache folder, so his decrypted copy cannot be confused with Ann's
    // copy under the shared appDirectory.
    auto bob = makeState(m_bob, &bobHost);
    bob->appDirectory = scratch(QStringLiteral("BobDocuments"));
    const QStringList unread = await(services.getListOfunreadCases(QStringLiteral("bob")));
    EXPECT_EQ(unread, QStringList{created->caseId});
    const qv::ValueMap storedCase = stored(QStringLiteral("cases/") + created->caseId);
    // The case is read back from the store rather than taken from the created value, so it matches
    // what Bob's side receives.
    bob->currentCase = QVCase::fromJson(storedCase);
    VersionPaneModel bobVersions(*bob);
    selectCase(*bob, bob->currentCase);
    ASSERT_TRUE(spinUntil([&] { return bobVersions.rows().size() == 1; }));
    EXPECT_TRUE(bobVersions.rows()[0].bold);

    // Opening the version marks his receipt read for the sender.
    await(VersionActions::tap(bob.get(), 0, bobVersions.rows()[0].version));
    EXPECT_EQ(bob->selection.selectedVersionId, draft.versionId);
    redraw(*m_state);
    ASSERT_TRUE(spinUntil([&] {
        return annVersions.status() == PaneStatus::Ready && annVersions.rows().size() == 1 &&
               annVersions.rows()[0].unreadReceiptCount == 0;
    }));
    EXPECT_TRUE(await(services.getListOfunreadCases(QStringLiteral("bob"))).isEmpty());

    // Opening a document decrypts it into Bob's cache, read-only, and hands it to the system.
    auto launcher = std::make_shared<RecordingLauncher>();
    // The launcher is shared with the open call below, so the files handed to the system can be
    // checked afterwards.
    DocumentPaneModel bobDocuments(*bob, std::make_shared<ServiceDocumentActions>(), launcher);
    ASSERT_TRUE(spinUntil([&] {
        return bobDocuments.status() == PaneStatus::Ready && bobDocuments.rows().size() == 2;
    }));
    const auto text = std::find_if(
        bobDocuments.rows().cbegin(), bobDocuments.rows().cend(),
        [](const DocumentRow &row) { return row.document.extension == QLatin1String("txt"); });
    ASSERT_NE(text, bobDocuments.rows().cend());
    // The text document's reference must be something other than "-" before opening it.
    EXPECT_NE(text->document.reference, QStringLiteral("-"));
    await(DocumentOpen::open(bob.get(), std::make_shared<ServiceDocumentActions>(), launcher,
                             text->document));
    // The expected copy is placed under Bob's own appDirectory, using the same path rule as the
    // cache checks above.
    const QString bobCopy =
        DocumentCache::filePath(bob->appDirectory, created->caseId, draft.versionId,
                                text->document.versionDocumentId, QStringLiteral("txt"));
    EXPECT_EQ(launcher->opened, QStringList{bobCopy});
    EXPECT_EQ(contentOf(bobCopy), contract);
    // The decrypted copy must not be writable by its owner.
    EXPECT_FALSE(QFile::permissions(bobCopy) & QFileDevice::WriteOwner);
}
