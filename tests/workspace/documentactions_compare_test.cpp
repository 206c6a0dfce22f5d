/*
 * Runs the "compare" document action against fakes that record every call. `FakeActionServices`
 * serves versions, documents, stored files and conversions; `ScriptedActionPrompts` collects
 * messages; `RecordingOpener` collects the screens that would open; a callback records busy
 * toggles. An action first finds the counterpart: the same-lineage record in the nearest older
 * version. It then fetches both files into `<cache>/case1/<versionId>` unless they are already
 * there, and opens the screen kind chosen by extension. PDFs are first converted to text, older
 * side first, and shown on the text screen.
 */
#include "apptestsupport.h"
#include "documentactions_fakes.h"
#include "recordingdialogpresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <db_schema/changestatus.h>
#include <gtest/gtest.h>
#include <workspace/documentactions/comparisonlauncher.h>
#include <workspace/documentactions/counterpartsearch.h>
#include <workspace/documentactions/documentactions.h>

namespace {

using namespace ChangeStatus;

/// A case of five versions, given out of order: v5 a draft newer than everything, v4 the
/// version on whose document the menu opens, v3 with only a removed record of lineage "o1",
/// v2 and v1 with live ones.
class CompareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        ASSERT_TRUE(m_cache.isValid());
        // From the cases below, the number given to `makeVersion` sets the order the search walks
        // in: from v4 (400) it reads v3 (300), then v2 (200).
        m_services.versions = {
            makeVersion(QStringLiteral("v2"), 200), makeVersion(QStringLiteral("v5"), 500, true),
            makeVersion(QStringLiteral("v1"), 100), makeVersion(QStringLiteral("v4"), 400),
            makeVersion(QStringLiteral("v3"), 300)};
        m_services.documents[QStringLiteral("v5")] = {makeDocument(
            QStringLiteral("d5"), QStringLiteral("v5"), QStringLiteral("o1"), modified)};
        m_services.documents[QStringLiteral("v4")] = {makeDocument(
            QStringLiteral("d4"), QStringLiteral("v4"), QStringLiteral("o1"), modified)};
        m_services.documents[QStringLiteral("v3")] = {
            makeDocument(QStringLiteral("x3"), QStringLiteral("v3"), QStringLiteral("o2"),
                         unchanged),
            makeDocument(QStringLiteral("d3"), QStringLiteral("v3"), QStringLiteral("o1"),
                         removed)};
        m_services.documents[QStringLiteral("v2")] = {makeDocument(
            QStringLiteral("d2"), QStringLiteral("v2"), QStringLiteral("o1"), unchanged)};
        m_services.documents[QStringLiteral("v1")] = {
            makeDocument(QStringLiteral("d1"), QStringLiteral("v1"), QStringLiteral("o1"), added)};
    }

    // When no version matches `versionId`, `currentVersion` stays default-constructed. The cache
    // directory becomes the app directory, so files land under `folder()`.
    WorkspaceDocumentContext context(const QString &versionId = QStringLiteral("v4")) const
    {
        WorkspaceDocumentContext context;
        context.currentCase.caseId = QStringLiteral("case1");
        for (const QVVersion &version : m_services.versions) {
            if (version.versionId == versionId)
                context.currentVersion = version;
        }
        context.selectedCaseId = QStringLiteral("case1");
        context.selectedVersionId = versionId;
        context.appDirectory = m_cache.path();
        return context;
    }

    QString folder(const char *versionId) const
    {
        // Matches the folder the action downloads into, e.g. `<cache>/case1/v2`.
        return m_cache.path() + QStringLiteral("/case1/") + QLatin1String(versionId);
    }

    void writeFile(const QString &path, const QByteArray &content) const
    {
        // Seeding the cache: a file already here is taken as fetched.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    /// d4 of v4 and d2 of v2 get the extension; both are in storage.
    QVVersionDocument withExtension(const QString &extension)
    {
        // Only v4 and v2 are touched; v4 and v2 each hold one record, d4 and d2.
        for (const QString &id : {QStringLiteral("v4"), QStringLiteral("v2")}) {
            for (QVVersionDocument &document : m_services.documents[id]) {
                document.extension = extension;
                m_services.stored[document.reference] =
                    "content of " + document.versionDocumentId.toUtf8();
            }
        }
        return m_services.documents[QStringLiteral("v4")].first();
    }

    void compare(const QVVersionDocument &document)
    {
        // `runAppTask` waits until the whole action, including any fetch or conversion, has
        // finished.
        runAppTask(m_actions.run(QStringLiteral("compare"), context(), document));
    }

    QTemporaryDir m_cache;
    FakeActionServices m_services;
    ScriptedActionPrompts m_prompts;
    RecordingOpener m_opener;
    QStringList m_busy;
    // Declared last, so every member it points at is already constructed when it is built.
    DocumentActions m_actions{
        &m_services, &m_prompts, &m_opener, [this](const QString &id, bool busy) {
            // Records e.g. "d4 on" then "d4 off"; the PDF tests expect exactly that pair.
            m_busy.append(id + (busy ? QStringLiteral(" on") : QStringLiteral(" off")));
        }};
};

TEST_F(CompareTest, CounterpartSearchWalksOlderVersionsAndSkipsRemovedRecords)
{
    struct Case
    {
        const char *selected;
        const char *origin;
        const char *expectedDocument; // empty: no counterpart
        QStringList documentReads;
    };
    // Each case gives the selected version, the lineage searched for, the record expected and the
    // versions whose documents must be read, in order.
    const QList<Case> cases = {
        // The nearest older version holds only a removed record; the next one counts.
        {"v4", "o1", "d2", {QStringLiteral("v3"), QStringLiteral("v2")}},
        // Newer versions, the draft among them, are never read.
        {"v2", "o1", "d1", {QStringLiteral("v1")}},
        {"v5", "o1", "d4", {QStringLiteral("v4")}},
        {"v1", "o1", "", {}},
        {"gone", "o1", "", {}},
        {"v4", "o9", "", {QStringLiteral("v3"), QStringLiteral("v2"), QStringLiteral("v1")}},
        {"v4", "o2", "x3", {QStringLiteral("v3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " " + c.origin);
        m_services.calls.clear();
        const auto found = runAppTask(CounterpartSearch::find(&m_services, QStringLiteral("case1"),
                                                              QString::fromLatin1(c.selected),
                                                              QString::fromLatin1(c.origin)));
        QStringList reads;
        // Each call is recorded as "documents <versionId>"; keeping the text after the first space
        // leaves the version id.
        for (const QString &call : m_services.callsOf(QStringLiteral("documents")))
            reads.append(call.section(QLatin1Char(' '), 1));
        EXPECT_EQ(reads, c.documentReads);
        // Each search lists the case's versions exactly once, even when the selected version is
        // unknown.
        EXPECT_EQ(m_services.callsOf(QStringLiteral("versions")),
                  QStringList{QStringLiteral("versions case1")});
        // An empty name is the table's mark for "no counterpart".
        if (*c.expectedDocument == 0) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->document.versionDocumentId, QLatin1String(c.expectedDocument));
            EXPECT_EQ(found->version.versionId, found->document.versionId);
        }
    }
}

TEST_F(CompareTest, DispatchesByExtensionAfterFetchingBothFiles)
{
    struct Case
    {
        const char *extension;
        std::optional<ComparisonScreenKind> kind;
    };
    // Matching ignores case, as "DOCX" and "Csv" show. "md" and "pptx" still fetch both files but
    // open nothing.
    const QList<Case> cases = {
        {"docx", ComparisonScreenKind::Doc},
        {"xlsx", ComparisonScreenKind::Excel},
        {"xls", ComparisonScreenKind::Excel},
        {"csv", ComparisonScreenKind::Csv},
        {"txt", ComparisonScreenKind::Txt},
        {"DOCX", ComparisonScreenKind::Doc},
        {"Csv", ComparisonScreenKind::Csv},
        {"md", std::nullopt},
        {"pptx", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        const QString extension = QString::fromLatin1(c.extension);
        m_services.calls.clear();
        m_opener.opened.clear();
        // Emptying the cache every round forces both downloads again.
        QDir(m_cache.path()).removeRecursively();
        const QVVersionDocument document = withExtension(extension);

        compare(document);

        // A fetched file is named `<versionDocumentId>.<extension>` inside its version's folder.
        const QString oldName = QStringLiteral("d2.") + extension;
        const QString newName = QStringLiteral("d4.") + extension;
        // The older side is fetched before the newer one.
        EXPECT_EQ(
            m_services.callsOf(QStringLiteral("download")),
            (QStringList{QStringLiteral("download ref-d2 %1 %2").arg(folder("v2"), oldName),
                         QStringLiteral("download ref-d4 %1 %2").arg(folder("v4"), newName)}));
        if (!c.kind) {
            EXPECT_TRUE(m_opener.opened.isEmpty());
            continue;
        }
        ASSERT_EQ(m_opener.opened.size(), 1);
        EXPECT_EQ(m_opener.opened.first().first, *c.kind);
        const DocComparisonInfo &info = m_opener.opened.first().second;
        EXPECT_EQ(info.oldVersionDocument.versionDocumentId, QLatin1String("d2"));
        EXPECT_EQ(info.oldVersion.versionId, QLatin1String("v2"));
        EXPECT_EQ(info.newVersionDocument, document);
        EXPECT_EQ(info.newVersion.versionId, QLatin1String("v4"));
        EXPECT_EQ(info.oldFile, folder("v2") + QLatin1Char('/') + oldName);
        EXPECT_EQ(info.newFile, folder("v4") + QLatin1Char('/') + newName);
        EXPECT_TRUE(QFile::exists(info.oldFile));
        EXPECT_TRUE(QFile::exists(info.newFile));
    }
    // Only the PDF path marks a document busy.
    EXPECT_TRUE(m_busy.isEmpty());
}

TEST_F(CompareTest, CachedFilesAreNotDownloadedAgain)
{
    const QVVersionDocument document = withExtension(QStringLiteral("txt"));
    // With d2 already cached, only d4 is downloaded.
    writeFile(folder("v2") + QStringLiteral("/d2.txt"), "cached");
    compare(document);
    EXPECT_EQ(m_services.callsOf(QStringLiteral("download")),
              QStringList{QStringLiteral("download ref-d4 %1 d4.txt").arg(folder("v4"))});
    ASSERT_EQ(m_opener.opened.size(), 1);
}

TEST_F(CompareTest, FailedDownloadStillOpensTheScreen)
{
    // The screen shows the missing file as its error.
    const QVVersionDocument document = withExtension(QStringLiteral("csv"));
    // With the stored content gone, the older download fails; the screen still opens on an older
    // path that does not exist.
    m_services.stored.remove(QStringLiteral("ref-d2"));
    compare(document);
    ASSERT_EQ(m_opener.opened.size(), 1);
    EXPECT_FALSE(QFile::exists(m_opener.opened.first().second.oldFile));
}

TEST_F(CompareTest, NoCounterpartEndsWithoutScreenMessageOrDownload)
{
    // No older version has this lineage, so the search finds nothing.
    QVVersionDocument document = withExtension(QStringLiteral("txt"));
    document.origin = QStringLiteral("new-lineage");
    RecordingDialogPresenter dialogs;
    compare(document);
    EXPECT_TRUE(m_opener.opened.isEmpty());
    EXPECT_TRUE(m_services.callsOf(QStringLiteral("download")).isEmpty());
    // A missing counterpart is silent: no dialog and no prompt message.
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(CompareTest, UnsafeRecordIdsEndTheComparison)
{
    // Ids come from records that other people write; none may lead out of the cache.
    m_services.documents[QStringLiteral("v2")].first().versionDocumentId =
        QStringLiteral("../../escape");
    const QVVersionDocument document = withExtension(QStringLiteral("txt"));
    compare(document);
    EXPECT_TRUE(m_opener.opened.isEmpty());
    EXPECT_TRUE(m_services.callsOf(QStringLiteral("download")).isEmpty());
}

class PdfCompareTest : public CompareTest
{
protected:
    void SetUp() override
    {
        CompareTest::SetUp();
        m_document = withExtension(QStringLiteral("pdf"));
    }

    // Converted text sits next to the PDF under the same id, e.g. `<cache>/case1/v2/d2.txt`.
    QString oldText() const { return folder("v2") + QStringLiteral("/d2.txt"); }
    QString newText() const { return folder("v4") + QStringLiteral("/d4.txt"); }
    QString conversion(const char *version, const char *id) const
    {
        const QString base = folder(version);
        // e.g. "convert <cache>/case1/v2/d2.pdf <cache>/case1/v2/ d2": the PDF, the folder for the
        // output and the id to name it by.
        return QStringLiteral("convert %1/%2.pdf %1/ %2").arg(base, QLatin1String(id));
    }

    // The text screen gets the converted files, while the newer record keeps its "pdf" extension.
    void expectTextScreen()
    {
        ASSERT_EQ(m_opener.opened.size(), 1);
        EXPECT_EQ(m_opener.opened.first().first, ComparisonScreenKind::Txt);
        const DocComparisonInfo &info = m_opener.opened.first().second;
        EXPECT_EQ(info.oldFile, oldText());
        EXPECT_EQ(info.newFile, newText());
        EXPECT_EQ(info.newVersionDocument.extension, QLatin1String("pdf"));
    }

    RecordingDialogPresenter m_dialogs;
    QVVersionDocument m_document;
};

TEST_F(PdfCompareTest, ConvertsBothSidesAndMarksTheDocumentBusy)
{
    compare(m_document);
    EXPECT_EQ(m_services.callsOf(QStringLiteral("convert")),
              (QStringList{conversion("v2", "d2"), conversion("v4", "d4")}));
    expectTextScreen();
    // Only the newer document, d4, is marked, once on and once off around the whole run.
    EXPECT_EQ(m_busy, (QStringList{QStringLiteral("d4 on"), QStringLiteral("d4 off")}));
    EXPECT_TRUE(m_dialogs.calls().isEmpty());
}

TEST_F(PdfCompareTest, CachedTextFilesAreReused)
{
    writeFile(oldText(), "old text");
    writeFile(newText(), "new text");
    compare(m_document);
    // With both text files present, no conversion is asked for.
    EXPECT_TRUE(m_services.callsOf(QStringLiteral("convert")).isEmpty());
    expectTextScreen();

    // With only the newer text missing, only the newer PDF is sent.
    QFile::remove(newText());
    m_opener.opened.clear();
    compare(m_document);
    EXPECT_EQ(m_services.callsOf(QStringLiteral("convert")), QStringList{conversion("v4", "d4")});
    expectTextScreen();
}

TEST_F(PdfCompareTest, NewerSideIsNeverSentAfterTheOlderFailed)
{
    m_services.failingConversions.insert(QStringLiteral("d2"));
    compare(m_document);
    // The failed older conversion ends the run: d4 is never sent and no screen opens.
    EXPECT_EQ(m_services.callsOf(QStringLiteral("convert")), QStringList{conversion("v2", "d2")});
    EXPECT_TRUE(m_opener.opened.isEmpty());
    ASSERT_EQ(m_dialogs.calls().size(), 1);
    const auto &dialog = m_dialogs.calls().first();
    EXPECT_EQ(dialog.kind, RecordingDialogPresenter::Kind::Info);
    // `title` and `text` hold the message keys.
    EXPECT_EQ(dialog.title, QLatin1String("errorOperation"));
    EXPECT_EQ(dialog.text, QLatin1String("comparePdfFailed"));
    EXPECT_EQ(dialog.icon, DialogIcon::failure());
    // The busy mark is still cleared after the failure.
    EXPECT_EQ(m_busy, (QStringList{QStringLiteral("d4 on"), QStringLiteral("d4 off")}));
}

TEST_F(PdfCompareTest, FailedNewerSideKeepsTheOlderTextForLater)
{
    m_services.failingConversions.insert(QStringLiteral("d4"));
    compare(m_document);
    EXPECT_TRUE(m_opener.opened.isEmpty());
    EXPECT_EQ(m_dialogs.calls().size(), 1);
    // The older text made before the newer side failed stays in the cache.
    EXPECT_TRUE(QFile::exists(oldText()));

    // The next attempt only sends the side still missing.
    m_services.failingConversions.clear();
    m_services.calls.clear();
    compare(m_document);
    // The retry finds d2.txt cached and converts only d4.
    EXPECT_EQ(m_services.callsOf(QStringLiteral("convert")), QStringList{conversion("v4", "d4")});
    expectTextScreen();
}

TEST_F(PdfCompareTest, DialogIsNotAwaited)
{
    // The presenter keeps the dialog open until `release()`.
    m_dialogs.setHolding(true);
    m_services.failingConversions.insert(QStringLiteral("d2"));
    compare(m_document); // completes although the dialog is still open
    EXPECT_EQ(m_dialogs.openCount(), 1);
    // The busy mark is already cleared while the dialog is still open.
    EXPECT_EQ(m_busy.last(), QLatin1String("d4 off"));
    m_dialogs.release();
    // Releases and processes events so the held dialog closes before the fixture is torn down.
    settleEvents();
}

} // namespace
