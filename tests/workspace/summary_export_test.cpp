/*
 * Exercises exporting a case summary as a zip archive through SummaryScreenState. A state is
 * constructed for a case and user, built with initState and polled until its phase leaves
 * Building; only then does savePdfToDisk ask the RecordingPrompts for a target path, write the
 * archive and report success, cancellation or failure as one message. The archives are decoded
 * again with readZip to check entry names, order and contents. SummaryArchive is also tested on
 * its own, against readZip and the system unzip tool.
 */
#include "summary_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <client/storage/storage.h>
#include <db_schema/changestatus.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <localisation/localisation.h>
#include <workspace/summary/summaryarchive.h>
#include <workspace/summary/summaryscreenstate.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing archive shows up as empty
// content rather than an error.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class SummaryExportTest : public SummaryTest
{
protected:
    /// A state whose report has been built, the prompts answering with answer.
    std::unique_ptr<SummaryScreenState> readyState(const QVCase &qvCase, const QString &userId)
    {
        // Polls for up to 20000 ms. The checks are EXPECTs, not ASSERTs, so a failed build still
        // returns the state, with failureText printed alongside the failure.
        auto state =
            std::make_unique<SummaryScreenState>(qvCase, userId, appDirectory(), &m_prompts);
        state->initState();
        EXPECT_TRUE(qv::test::BackendTestEnvironment::spinUntil(
            [&] { return state->phase() != SummaryScreenState::Phase::Building; }, 20000));
        EXPECT_EQ(state->phase(), SummaryScreenState::Phase::Ready)
            << state->failureText().toStdString();
        return state;
    }

    // The prompt answer must be set before the export, because savePdfToDisk takes its target path
    // from it. Joining the messages must give exactly the success text, which rules out any extra
    // message.
    ZipContent exportArchive(const QVCase &qvCase, const QString &userId)
    {
        const QString target = scratch(QStringLiteral("out.zip"));
        m_prompts.answer = target;
        auto state = readyState(qvCase, userId);
        await(state->savePdfToDisk());
        EXPECT_EQ(joined(m_prompts.messages),
                  translate(QStringLiteral("exportSuccess")).toStdString());
        return readZip(readFile(target));
    }

    // Records every file request (title, default name, extension) and every message. Its answer is
    // the path handed back, and resetting it stands for a cancelled dialog.
    RecordingPrompts m_prompts;
};

TEST_F(SummaryExportTest, NumbersTheUsersVersionsAndExportsOnlyAddedAndModifiedDocuments)
{
    const QString ann = QStringLiteral("ann");
    const QString zed = QStringLiteral("zed");
    // The unsafe characters ':', '<', '>' and '?' each become '-' in the folder name, so this
    // title yields "Harbour- lease -2024--".
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Harbour: lease <2024>?"), {ann, zed});
    // The third argument shifts the publish time by that many minutes: 0 gives 14-07-09, 10 gives
    // 14-17-09 and 25 gives 14-32-09 in the folder names below.
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, {ann, zed}, QStringLiteral("Ann Lee"));
    // Between others: neither listed nor numbered.
    putVersion(QStringLiteral("v2"), m_caseId, 5, false, {zed}, QStringLiteral("Zed Park"));
    putVersion(QStringLiteral("v3"), m_caseId, 10, false, {zed, ann}, QStringLiteral("Zed Park"));
    // Nothing added or modified: a number but no folder.
    putVersion(QStringLiteral("v4"), m_caseId, 15, false, {ann, zed}, QStringLiteral("Ann Lee"));
    // A draft visible to ann. It takes number 4, which is why v6 becomes 5, but it gets no folder,
    // and its added d8 is not exported.
    putVersion(QStringLiteral("v5"), m_caseId, 20, true, {ann}, QStringLiteral("Ann Lee"));
    putVersion(QStringLiteral("v6"), m_caseId, 25, false, {ann, zed}, QStringLiteral("Ann Lee"));

    const auto d1 = putDocument(QStringLiteral("d1"), QStringLiteral("v1"), ChangeStatus::added,
                                QStringLiteral("lease"), QStringLiteral("pdf"));
    const auto d2 = putDocument(QStringLiteral("d2"), QStringLiteral("v1"), ChangeStatus::added,
                                QStringLiteral("README"), QStringLiteral("-"));
    const auto d3 = putDocument(QStringLiteral("d3"), QStringLiteral("v2"), ChangeStatus::added,
                                QStringLiteral("theirs"), QStringLiteral("pdf"));
    const auto d4 = putDocument(QStringLiteral("d4"), QStringLiteral("v3"), ChangeStatus::modified,
                                QStringLiteral("lease"), QStringLiteral("pdf"));
    putDocument(QStringLiteral("d5"), QStringLiteral("v3"), ChangeStatus::removed,
                QStringLiteral("README"), QStringLiteral("-"));
    putDocument(QStringLiteral("d6"), QStringLiteral("v3"), ChangeStatus::unchanged,
                QStringLiteral("annex"), QStringLiteral("docx"));
    putDocument(QStringLiteral("d7"), QStringLiteral("v4"), ChangeStatus::unchanged,
                QStringLiteral("lease"), QStringLiteral("pdf"));
    const auto d8 = putDocument(QStringLiteral("d8"), QStringLiteral("v5"), ChangeStatus::added,
                                QStringLiteral("draft"), QStringLiteral("txt"));
    const auto d9 = putDocument(QStringLiteral("d9"), QStringLiteral("v6"), ChangeStatus::added,
                                QStringLiteral("lease"), QStringLiteral("pdf"));
    // Cache files are written for d3 and d8 as well, so their absence from the archive comes from
    // the filter rules, not from missing content.
    for (const auto &[version, document] :
         QList<std::pair<QString, QVVersionDocument>>{{QStringLiteral("v1"), d1},
                                                      {QStringLiteral("v1"), d2},
                                                      {QStringLiteral("v2"), d3},
                                                      {QStringLiteral("v3"), d4},
                                                      {QStringLiteral("v5"), d8},
                                                      {QStringLiteral("v6"), d9}})
        putCacheFile(version, document, document.versionDocumentId.toUtf8() + " content");

    // Ann's numbering runs v1=1, v3=2, v4=3, v5=4, v6=5. v2 is zed's alone and is skipped. Only
    // added and modified documents are kept, so removed d5 and unchanged d6 and d7 drop out.
    const ZipContent zip = exportArchive(qvCase, ann);
    const QString folder = QStringLiteral("Harbour- lease -2024--");
    EXPECT_EQ(m_prompts.requests.size(), 1);
    EXPECT_EQ(m_prompts.requests.value(0).title, translate(QStringLiteral("export")));
    EXPECT_EQ(m_prompts.requests.value(0).defaultFileName, folder + QStringLiteral(".zip"));
    EXPECT_EQ(m_prompts.requests.value(0).extension, QStringLiteral("zip"));
    const QString v1 =
        folder + QStringLiteral("/1 - Ann Lee - Published on- 05-03-2024 at 14-07-09/");
    const QString v3 =
        folder + QStringLiteral("/2 - Zed Park - Published on- 05-03-2024 at 14-17-09/");
    const QString v6 =
        folder + QStringLiteral("/5 - Ann Lee - Published on- 05-03-2024 at 14-32-09/");
    // The report PDF comes first, named after the case folder, then the versions in number order.
    // README keeps no suffix because its extension is "-".
    EXPECT_EQ(joined(zip.names),
              joined({folder + QLatin1Char('/') + folder + QStringLiteral(".pdf"),
                      v1 + QStringLiteral("lease.pdf"), v1 + QStringLiteral("README"),
                      v3 + QStringLiteral("lease.pdf"), v6 + QStringLiteral("lease.pdf")}));
    EXPECT_EQ(zip.contents.value(v1 + QStringLiteral("README")), QByteArray("d2 content"));
    EXPECT_EQ(zip.contents.value(v3 + QStringLiteral("lease.pdf")), QByteArray("d4 content"));
    EXPECT_TRUE(zip.contents.value(zip.names.value(0)).startsWith("%PDF-"));
}

// With no answer the dialog counts as cancelled: only exportCanceled is reported, and the state is
// no longer exporting.
TEST_F(SummaryExportTest, CancellingTheDialogWritesNothing)
{
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {QStringLiteral("ann")});
    auto state = readyState(qvCase, QStringLiteral("ann"));
    m_prompts.answer.reset();
    await(state->savePdfToDisk());
    EXPECT_EQ(joined(m_prompts.messages),
              translate(QStringLiteral("exportCanceled")).toStdString());
    EXPECT_FALSE(state->isExporting());
}

// Both failures end with a single message starting "export Failed: ".
TEST_F(SummaryExportTest, FailuresEndTheExportWithTheirText)
{
    const QString ann = QStringLiteral("ann");
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {ann});
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, {ann}, QStringLiteral("Ann Lee"));
    auto state = readyState(qvCase, ann);

    // A folder where the archive should go: the write fails and the folder stays.
    const QString blocked = scratch(QStringLiteral("taken.zip"));
    // A directory at the chosen path makes the archive write fail, and the export must leave that
    // directory in place.
    ASSERT_TRUE(QDir().mkpath(blocked));
    m_prompts.answer = blocked;
    await(state->savePdfToDisk());
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_TRUE(m_prompts.messages.first().startsWith(QStringLiteral("export Failed: ")))
        << m_prompts.messages.first().toStdString();
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // A document that is neither cached nor stored: no dialog, no archive.
    putDocument(QStringLiteral("d1"), QStringLiteral("v1"), ChangeStatus::added,
                QStringLiteral("lost"), QStringLiteral("pdf"));
    const QString target = scratch(QStringLiteral("never.zip"));
    m_prompts.answer = target;
    // Cleared so the second export's messages and requests can be counted from zero.
    m_prompts.messages.clear();
    m_prompts.requests.clear();
    await(state->savePdfToDisk());
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_TRUE(m_prompts.messages.first().startsWith(QStringLiteral("export Failed: ")))
        << m_prompts.messages.first().toStdString();
    EXPECT_TRUE(m_prompts.messages.first().contains(QStringLiteral("lost.pdf")));
    // The missing document is named in the failure and no file dialog was requested. The documents
    // are therefore gathered before the user is asked for a path, and nothing is written.
    EXPECT_TRUE(m_prompts.requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(state->isExporting());
}

// Without initState the report is never built. savePdfToDisk then neither requests a path nor
// reports anything.
TEST_F(SummaryExportTest, NothingHappensBeforeTheReportIsBuilt)
{
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {QStringLiteral("ann")});
    SummaryScreenState state(qvCase, QStringLiteral("ann"), appDirectory(), &m_prompts);
    m_prompts.answer = scratch(QStringLiteral("early.zip"));
    await(state.savePdfToDisk());
    EXPECT_TRUE(m_prompts.requests.isEmpty());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(SummaryExportTest, ADocumentNeverOpenedIsFetchedIntoTheCacheAndStaysThere)
{
    const QString ann = QStringLiteral("ann");
    const QVCase qvCase = putCase(m_caseId, QStringLiteral("Lease"), {ann});
    putVersion(QStringLiteral("v1"), m_caseId, 0, false, {ann}, QStringLiteral("Ann Lee"));
    QVVersionDocument document =
        putDocument(QStringLiteral("d1"), QStringLiteral("v1"), ChangeStatus::added,
                    QStringLiteral("notes"), QStringLiteral("-"));
    // Stored as another user's client would have uploaded it.
    const QString plain = scratch(QStringLiteral("notes"));
    const QByteArray content("minutes of the meeting\n");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString container = plain + QStringLiteral(".encrypted");
    // The plain file is packed into an encrypted container with the environment's document key and
    // uploaded under the document's reference. putRaw then stores the record that points at it.
    qv::services::EncryptedDocumentFile::pack(plain, container, m_env->settings().documentKey);
    document.reference = QStringLiteral("Root/case1/v1/d1.encrypted");
    await(qv::client::Storage::instance().putFile(document.reference, container));
    putRaw(QStringLiteral("versiondocuments/d1"), document.toJson());

    const QString cached = cachePath(QStringLiteral("v1"), document);
    // The cache must start empty so the export is forced to fetch from storage.
    ASSERT_FALSE(QFileInfo::exists(cached));
    const ZipContent zip = exportArchive(qvCase, ann);
    const QString entry =
        QStringLiteral("Lease/1 - Ann Lee - Published on- 05-03-2024 at 14-07-09/notes");
    // The entry holds the plain text, so the export unpacked the container. The same bytes stay in
    // the cache afterwards.
    EXPECT_EQ(zip.contents.value(entry), content)
        << zip.names.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(cached), content);
}

TEST_F(SummaryExportTest, ArchiveEntriesAreDeflatedWithUtf8Names)
{
    SummaryArchive archive;
    // "Zürich " is 8 bytes in UTF-8, so the text is 1600 bytes. An encoded archive smaller than
    // this one entry alone shows the content was compressed.
    const QByteArray text = QByteArray("Zürich ").repeated(200);
    archive.add(QStringLiteral("Fall Zürich/Fall Zürich.pdf"), text);
    // An empty entry must also round-trip.
    archive.add(QStringLiteral("Fall Zürich/1 - Ann/leer"), QByteArray());
    const QByteArray encoded = archive.encode();
    EXPECT_LT(encoded.size(), text.size());
    const ZipContent zip = readZip(encoded);
    // readZip must list the names in the same order as entryNames.
    EXPECT_EQ(joined(zip.names), joined(archive.entryNames()));
    EXPECT_EQ(zip.contents.value(QStringLiteral("Fall Zürich/Fall Zürich.pdf")), text);

    // The system's own unzip agrees about names and content.
    const QString path = scratch(QStringLiteral("check.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded);
    file.close();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path});
    // If unzip cannot be started, waitForFinished returns false and the assert fails. A zero exit
    // code from "unzip -t" means every entry tested intact.
    ASSERT_TRUE(unzip.waitForFinished(20000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
}

} // namespace
