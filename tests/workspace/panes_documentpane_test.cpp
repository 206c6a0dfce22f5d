// The document pane: its live list in delivery order and the open action with its busy mark.
#include "panes_fixture.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <db_services/documentcache.h>
#include <localisation/localisation.h>
#include <workspace/documentactions/documentactions.h>
#include <workspace/documentactions/documentactionservices.h>
#include <workspace/documentactions/servicedocumentactions.h>
#include <workspace/panes/documentopen.h>
#include <workspace/panes/documentpanemodel.h>

namespace {

/// Downloads that write a file of their own content when released, or nothing when they fail.
class HeldDownloads : public QObject, public DocumentActionServices
{
    Q_OBJECT

public:
    // Holds one entry per download call, as reference then fileName; attempts are recorded even
    // when they are held or fail.
    QStringList downloads;
    // When set, each download waits for release() before writing, so tests can observe the busy
    // state mid-download.
    bool holding = false;
    // When set, downloads return without writing any file.
    bool failing = false;

    void release() { emit released(); }

    QCoro::Task<> downloadFile(QString reference, QString folder, QString fileName) override
    {
        downloads.append(reference + QLatin1Char(' ') + fileName);
        if (holding)
            co_await qCoro(this, &HeldDownloads::released);
        if (failing)
            co_return;
        QDir().mkpath(folder);
        // The file is named fileName inside folder and holds "downloaded " plus the reference.
        QFile file(folder + QLatin1Char('/') + fileName);
        file.open(QIODevice::WriteOnly);
        file.write("downloaded " + reference.toUtf8());
    }
    // The remaining service calls return empty results or false; these tests exercise only
    // downloads.
    QCoro::Task<QList<QVVersion>> findManyVersionsBycaseId(QString) override { co_return {}; }
    QCoro::Task<QList<QVVersionDocument>> findManyVersionDocuments(QString) override
    {
        co_return {};
    }
    QCoro::Task<bool> convertPdfToTxt(QString, QString, QString) override { co_return false; }
    QCoro::Task<> updateDocumentFromOS(QList<PickedFile>, QString, QString, QVVersionDocument,
                                       QString) override
    {
        co_return;
    }
    QCoro::Task<> deleteVersionDocument(QVVersionDocument) override { co_return; }
    QCoro::Task<> undeleteVersionDocument(QVVersionDocument) override { co_return; }

signals:
    void released();
};

class DocumentPaneTest : public PanesTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first; then case1 gets version v1, which is not a draft, and the
        // case is made current and selected.
        PanesTest::SetUp();
        m_case = putCase(QStringLiteral("case1"), {QStringLiteral("ann"), QStringLiteral("bob")},
                         QStringLiteral("v1"));
        m_version = putVersion(QStringLiteral("v1"), QStringLiteral("case1"), false,
                               {QStringLiteral("ann"), QStringLiteral("bob")}, 10);
        m_state->currentCase = m_case;
        m_state->selection.selectCase(0, m_case.caseId);
    }

    // The expected path comes from DocumentCache itself, so the expectations follow the cache's
    // own naming of case1/v1 files.
    QString cachePath(const QVVersionDocument &document) const
    {
        return DocumentCache::filePath(appDirectory(), QStringLiteral("case1"),
                                       QStringLiteral("v1"), document.versionDocumentId,
                                       document.extension);
    }

    QCoro::Task<> open(const QVVersionDocument &document)
    {
        return DocumentOpen::open(m_state.get(), m_services, m_launcher, document);
    }

    QVCase m_case;
    QVVersion m_version;
    std::shared_ptr<HeldDownloads> m_services = std::make_shared<HeldDownloads>();
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
};

} // namespace

TEST_F(DocumentPaneTest, ListsTheSelectedVersionsRecordsInDeliveryOrder)
{
    // b-doc is inserted before a-doc, yet the pane lists a-doc first, so the row order is the
    // order the query delivers, not the order of insertion.
    putDocument(QStringLiteral("b-doc"), QStringLiteral("v1"), 1, QStringLiteral("second"));
    putDocument(QStringLiteral("a-doc"), QStringLiteral("v1"), 2, QStringLiteral("first"));
    // This document belongs to another version, v9, and must never be listed.
    putDocument(QStringLiteral("c-doc"), QStringLiteral("v9"), 1);
    DocumentPaneModel model(*m_state, m_services, m_launcher);
    redraw(*m_state);
    ASSERT_TRUE(spinUntil([&] { return model.status() == PaneStatus::Ready; }));
    // Before any version is selected, the pane is Ready with no rows.
    EXPECT_TRUE(model.rows().isEmpty()) << "no version selected";

    selectVersion(*m_state, 0, m_version);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 2; }));
    EXPECT_EQ(model.rows()[0].document.versionDocumentId, QStringLiteral("a-doc"));
    EXPECT_EQ(model.rows()[1].document.versionDocumentId, QStringLiteral("b-doc"));
}

TEST_F(DocumentPaneTest, AnotherVersionDropsTheRowsAtOnceAndStaleRowsActOnNothing)
{
    const QVVersion draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                                       {QStringLiteral("ann")}, 20);
    putDocument(QStringLiteral("d1"), QStringLiteral("v1"), 1);
    putDocument(QStringLiteral("d5"), QStringLiteral("v2"), 1);
    // ServiceDocumentActions serves both as the pane's services and as the services behind
    // DocumentActions; the delete path used here runs with null prompts and a null opener.
    auto services = std::make_shared<ServiceDocumentActions>();
    DocumentPaneModel model(*m_state, services, m_launcher);
    model.setActions({services,
                      std::make_shared<DocumentActions>(services.get(), nullptr, nullptr,
                                                        [](const QString &, bool) {}),
                      {}});
    selectVersion(*m_state, 0, m_version);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 1; }));
    // A copy of the v1 row, kept so that it can be acted on after the pane has moved to another
    // version.
    const DocumentRow stale = model.rows()[0];

    // What the pane holds each time the query moves on (read after the model took it in).
    QList<std::pair<qsizetype, PaneStatus>> seen;
    QObject::connect(&m_state->documentQuery(), &LiveQuery::changed, &model, [&] {
        seen.append({model.rows().size(), model.status()});
    });
    m_state->currentVersion = draft;
    m_state->selection.selectVersion(1, draft.versionId);
    m_state->requestRedraw();
    ASSERT_TRUE(spinUntil([&] {
        return model.rows().size() == 1 &&
               model.rows()[0].document.versionDocumentId == QStringLiteral("d5");
    }));

    ASSERT_FALSE(seen.isEmpty());
    // The first change already shows the old rows dropped and the pane Waiting, before the draft's
    // rows arrive.
    EXPECT_EQ(seen.first(), std::make_pair(qsizetype(0), PaneStatus::Waiting));

    // The old version was sent; the draft shown now must not lend its delete item to its row.
    model.choose(stale, QStringLiteral("delete"));
    settleEvents();
    // d1 keeps status 1: the stale row from the sent version is not deleted, even though the pane
    // now shows a draft.
    EXPECT_EQ(stored(QStringLiteral("versiondocuments/d1")).value(QStringLiteral("status")).toInt(),
              1);

    // With no version selected, the rows empty and the pane is Ready again, as at the start.
    m_state->selection.resetVersion();
    redraw(*m_state);
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_EQ(model.status(), PaneStatus::Ready);
}

TEST_F(DocumentPaneTest, FirstOpenDownloadsMarksReadOnlyAndOpensWhileBusy)
{
    const QVVersionDocument document = putDocument(QStringLiteral("d1"), QStringLiteral("v1"), 1,
                                                   QStringLiteral("report"), QStringLiteral("pdf"));
    m_state->currentVersion = m_version;
    // Holding keeps the first download suspended, so the busy mark can be seen.
    m_services->holding = true;
    bool done = false;
    // The coroutine lambda takes the task and the flag as parameters rather than captures, because
    // the lambda object dies at the end of this statement while the coroutine is still suspended
    // in the held download.
    auto opening = [](QCoro::Task<> task, bool *finished) -> QCoro::Task<> {
        co_await std::move(task);
        *finished = true;
    }(open(document), &done);
    settleEvents();
    // While the download is held, d1 is marked as downloading in the shared state.
    EXPECT_TRUE(m_state->isDownLoading(QStringLiteral("d1")));

    // A second tap meanwhile starts nothing.
    await(open(document));
    // The second open finds d1 busy and returns without a second download.
    EXPECT_EQ(m_services->downloads.size(), 1);

    m_services->release();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(m_state->isDownLoading(QStringLiteral("d1")));
    // The log entry is reference then file name; the cache name is the id plus the pdf extension,
    // d1.pdf.
    EXPECT_EQ(m_services->downloads, QStringList{QStringLiteral("- d1.pdf")});
    EXPECT_EQ(m_launcher->opened, QStringList{cachePath(document)});
    const QFileInfo cached(cachePath(document));
    ASSERT_TRUE(cached.exists());
    // After the download, the cached copy has no write permission for its owner.
    EXPECT_FALSE(QFile::permissions(cachePath(document)) & QFileDevice::WriteOwner);

    // Cached now: opened again from the cache without a download.
    await(open(document));
    EXPECT_EQ(m_services->downloads.size(), 1);
    // The second open skips the download but still launches the file.
    EXPECT_EQ(m_launcher->opened.size(), 2);
}

TEST_F(DocumentPaneTest, ADocumentWithoutExtensionHasABareCacheName)
{
    const QVVersionDocument document = putDocument(QStringLiteral("d2"), QStringLiteral("v1"), 1,
                                                   QStringLiteral("README"), QStringLiteral("-"));
    m_state->currentVersion = m_version;
    await(open(document));
    // With extension "-", the cache name is the bare id d2.
    EXPECT_EQ(m_services->downloads, QStringList{QStringLiteral("- d2")});
    EXPECT_TRUE(m_launcher->opened.first().endsWith(QStringLiteral("/v1/d2")));
}

TEST_F(DocumentPaneTest, AFailedDownloadStillAsksTheSystemAndEndsTheBusyMark)
{
    const QVVersionDocument document = putDocument(QStringLiteral("d3"), QStringLiteral("v1"), 1);
    m_state->currentVersion = m_version;
    m_services->failing = true;
    await(open(document));
    // Even though no file was written, the launcher is still asked to open the cache path, and the
    // busy mark is cleared.
    EXPECT_EQ(m_launcher->opened, QStringList{cachePath(document)});
    EXPECT_FALSE(QFileInfo::exists(cachePath(document)));
    EXPECT_FALSE(m_state->isDownLoading(QStringLiteral("d3")));
    // A failed download alone shows no dialog.
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
}

TEST_F(DocumentPaneTest, ADocumentNoApplicationOpensIsToldWithItsPath)
{
    const QVVersionDocument document = putDocument(QStringLiteral("d5"), QStringLiteral("v1"), 1);
    m_state->currentVersion = m_version;
    m_launcher->canOpen = false;
    await(open(document));
    // The dialog may appear asynchronously, so the test spins until one is recorded.
    ASSERT_TRUE(spinUntil([&] { return !m_dialogs->calls().isEmpty(); }));
    const RecordingDialogPresenter::Call &shown = m_dialogs->calls().first();
    EXPECT_EQ(shown.kind, RecordingDialogPresenter::Kind::Info);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("could not be opened")));
    // The message holds the path with native separators, which are backslashes on Windows.
    EXPECT_TRUE(shown.text.contains(QDir::toNativeSeparators(cachePath(document))));
    EXPECT_EQ(shown.icon, DialogIcon::failure());
    EXPECT_FALSE(m_state->isDownLoading(QStringLiteral("d5")));
}

TEST_F(DocumentPaneTest, ABusyRowDoesNotOpen)
{
    putDocument(QStringLiteral("d4"), QStringLiteral("v1"), 1);
    DocumentPaneModel model(*m_state, m_services, m_launcher);
    selectVersion(*m_state, 0, m_version);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 1; }));
    // Marks d4 busy directly in the shared state, as a download in progress would.
    m_state->downloadingDocuments.insert(QStringLiteral("d4"), true);
    EXPECT_TRUE(model.isBusy(0));
    // Opening a busy row starts neither a download nor a launch.
    model.open(0);
    settleEvents();
    EXPECT_TRUE(m_services->downloads.isEmpty());
    EXPECT_TRUE(m_launcher->opened.isEmpty());
}

TEST_F(DocumentPaneTest, TheMenusDeleteRunsThroughTheDocumentActionsOnlyInADraft)
{
    const QVVersion draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                                       {QStringLiteral("ann")}, 20);
    // d6 starts with status 4; in this test, a delete moves it to 3 and a second delete brings it
    // back to 4.
    putDocument(QStringLiteral("d6"), QStringLiteral("v2"), 4);
    auto services = std::make_shared<ServiceDocumentActions>();
    DocumentPaneModel model(*m_state, services, m_launcher);
    model.setActions({services,
                      std::make_shared<DocumentActions>(services.get(), nullptr, nullptr,
                                                        [](const QString &, bool) {}),
                      {}});
    const auto status = [this] {
        return stored(QStringLiteral("versiondocuments/d6"))
            .value(QStringLiteral("status"))
            .toInt();
    };

    // The current version is the sent v1 while d6 belongs to draft v2, so the delete is refused
    // and the status stays 4.
    m_state->currentVersion = m_version;
    model.choose(
        DocumentRow(QVVersionDocument::fromJson(stored(QStringLiteral("versiondocuments/d6")))),
        QStringLiteral("delete"));
    settleEvents();
    EXPECT_EQ(status(), 4) << "a sent version's documents are not removed";

    selectVersion(*m_state, 0, draft);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 1; }));
    // Once the draft is selected, the row's delete takes effect and the stored status changes from
    // 4 to 3.
    model.choose(model.rows()[0], QStringLiteral("delete"));
    ASSERT_TRUE(spinUntil([&] { return status() == 3; }));
    // The live query must deliver the updated row before the menu is read.
    ASSERT_TRUE(spinUntil(
        [&] { return model.rows().size() == 1 && model.rows()[0].document.status == 3; }));
    // The fifth menu item now reads undelete for the changed row, and choosing delete on it
    // restores status 4.
    EXPECT_EQ(model.menu(0)[4].label, translate(QStringLiteral("undelete")));
    model.choose(model.rows()[0], QStringLiteral("delete"));
    EXPECT_TRUE(spinUntil([&] { return status() == 4; }));
}

#include "panes_documentpane_test.moc"
