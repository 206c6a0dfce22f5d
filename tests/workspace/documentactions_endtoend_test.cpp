// The comparison of the four plain kinds the whole way on the embedded backend: two versions
// published with their documents encrypted in the storage, then compared on a computer whose
// cache holds neither.
#include "../compare_files/screens_fixture.h"
#include "apptestsupport.h"
#include "documentactions_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <compare_files/screens/comparisonscreens.h>
#include <compare_files/screens/csvcomparescreen.h>
#include <compare_files/screens/doccomparescreen.h>
#include <compare_files/screens/excelcomparescreen.h>
#include <compare_files/screens/txtcomparescreen.h>
#include <db_schema/changestatus.h>
#include <db_services/clock/clock.h>
#include <db_services/dbservices.h>
#include <gtest/gtest.h>
#include <optional>
#include <workspace/documentactions/documentactions.h>
#include <workspace/documentactions/servicedocumentactions.h>

namespace {

// An unreadable file gives an empty array, so a content comparison fails instead of aborting the
// test.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// What a comparison screen received and what its state computes from it.
struct Received
{
    // The comparison information the screen was opened with.
    DocComparisonInfo info;
    // What the screen's state computes from `info`, checked for the words that changed.
    ComparisonOutcome outcome;
};

// One overload per screen state, picked at compile time by `receivedBy<Screen>`. Each waits for
// that state's difference task.
ComparisonOutcome computed(const TxtCompareScreenState &state)
{
    return runAppTask(state.highlightTextDifferences());
}
ComparisonOutcome computed(const CSVCompareScreenState &state)
{
    return runAppTask(state.highlightTextDifferences());
}
ComparisonOutcome computed(const DocCompareScreenState &state)
{
    // The document state is given both file paths from its own `info`; the other states take none.
    return runAppTask(state.highlightTextDifferences(state.info().oldFile, state.info().newFile));
}
ComparisonOutcome computed(const ExcelCompareScreenState &state)
{
    return runAppTask(state.highlightTextDifferences());
}

/// Nothing when the widget is not a Screen.
template<typename Screen>
std::optional<Received> receivedBy(QWidget *widget)
{
    // `qobject_cast` gives null for a widget of another type, so a wrong screen gives
    // `std::nullopt` rather than a crash.
    const auto *screen = qobject_cast<Screen *>(widget);
    if (!screen)
        return std::nullopt;
    return Received{screen->state().info(), computed(screen->state())};
}

/// One sheet "Rent" whose first row holds the month and 900.
QByteArray rentSheet(const QString &month)
{
    return screens_test::xlsx({{QStringLiteral("Rent"), {{month, QStringLiteral("900")}}}});
}

struct Kind
{
    // Matched against a published document's name and extension, e.g. "lease" + "." + "txt".
    const char *fileName;
    QByteArray older;
    QByteArray newer;
    // Reads the screen as the type expected for this kind of file.
    std::optional<Received> (*receive)(QWidget *);
};

/// Each older document says "March" where the newer one says "June" (no letter in common, so
/// that the difference is the whole word).
const QList<Kind> &kinds()
{
    // Built once on first use and shared by the publishing steps and the checks.
    static const QList<Kind> table = {
        {"lease.txt", "Rent is due in March.\n", "Rent is due in June.\n",
         &receivedBy<TxtCompareScreen>},
        {"rent.csv", "month,amount\nMarch,900\n", "month,amount\nJune,900\n",
         &receivedBy<CSVCompareScreen>},
        {"letter.docx", screens_test::docx({QStringLiteral("Rent is due in March.")}),
         screens_test::docx({QStringLiteral("Rent is due in June.")}),
         &receivedBy<DocCompareScreen>},
        {"ledger.xlsx", rentSheet(QStringLiteral("March")), rentSheet(QStringLiteral("June")),
         &receivedBy<ExcelCompareScreen>},
    };
    return table;
}

// Appends each span of the given style followed by '|'. A single Delete span "March" gives
// "March|", so checking that "March" is contained looks at span text only.
QString joinedOf(const ComparisonSpans &spans, ComparisonSpan::Style style)
{
    QString text;
    for (const ComparisonSpan &span : spans) {
        if (span.style == style)
            text += span.text + QLatin1Char('|');
    }
    return text;
}

class ComparisonEndToEndTest : public ::testing::Test
{
protected:
    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        // Waits at most 20000 ms for the task.
        return qv::test::BackendTestEnvironment::await(std::move(task), 20000);
    }

    void SetUp() override
    {
        ensureAppTestApplication();
        // Each test gets a fresh backend environment; `TearDown` releases it after the global
        // hooks are reset.
        m_env = std::make_unique<qv::test::BackendTestEnvironment>();
        // Versions published within one tick of the clock would have no order.
        Clock::setSource([next = Clock::systemNow()]() mutable {
            // Each reading of the clock is 1000 µs (1 ms) later than the one before, starting from
            // the real time at setup.
            next = next.addMicroseconds(1000);
            return next;
        });
        // The service object keeps the first key it loads; each test's deployment has its own.
        DBServices::setEncryptionKeyLoader([key = m_env->settings().documentKey] { return key; });
    }

    void TearDown() override
    {
        // Pending events run first, while the environment and the key loader still exist.
        settleEvents();
        DBServices::setEncryptionKeyLoader({});
        Clock::setSource({});
        m_env.reset();
    }

    PickedFile scratchFile(const QString &folder, const QString &name, const QByteArray &content)
    {
        const QString path = m_env->scratchPath(folder + QLatin1Char('/') + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The `PickedFile` keeps the name, the scratch path and the byte count, as a file picked
        // from disk would.
        return {name, path, content.size()};
    }

    QList<QVVersionUser> usersOf(const QString &versionId)
    {
        // The sender's record of a new version is written without being waited for.
        QList<QVVersionUser> users;
        // Queries again until at least one user is found or 10000 ms pass. After that, the list
        // may still be empty.
        qv::test::BackendTestEnvironment::spinUntil(
            [&] {
                users = await(DBServices::instance().findManyVersionUsersByVersion(versionId));
                return !users.isEmpty();
            },
            10000);
        return users;
    }

    /// The case's newest draft, published with its records as they are stored.
    QVVersion publishDraft(QVCase &qvCase, const QString &appDirectory)
    {
        DBServices &services = DBServices::instance();
        QList<QVVersion> versions = await(services.findManyVersionsBycaseId(qvCase.caseId));
        // Takes the first version marked draft.
        const auto draft = std::find_if(versions.cbegin(), versions.cend(),
                                        [](const QVVersion &version) { return version.draft; });
        EXPECT_NE(draft, versions.cend());
        // `EXPECT` cannot return from a function with a value, so a missing draft returns a
        // default version explicitly.
        if (draft == versions.cend())
            return {};
        const QVVersion version = *draft;
        const QList<QVVersionDocument> documents =
            await(services.findManyVersionDocuments(version.versionId));
        EXPECT_TRUE(await(services.sendVersion(qvCase, version, usersOf(version.versionId),
                                               documents, appDirectory)));
        // The caller's case is updated in place, since it is passed by reference.
        qvCase.lastVersion = version.versionId;
        // Read again after sending, so the returned version carries the published state; the copy
        // from before sending is used only if the version can no longer be found.
        versions = await(services.findManyVersionsBycaseId(qvCase.caseId));
        const auto sent = std::find_if(versions.cbegin(), versions.cend(), [&](const QVVersion &v) {
            return v.versionId == version.versionId;
        });
        return sent == versions.cend() ? version : *sent;
    }

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
};

TEST_F(ComparisonEndToEndTest, EachKindIsComparedFromTheStoredVersionsOnAnotherComputer)
{
    DBServices &services = DBServices::instance();
    const QString authorCache = m_env->scratchPath(QStringLiteral("AnnDocuments"));
    std::optional<QVCase> qvCase =
        await(services.newCase(QStringLiteral("Lease"), {QStringLiteral("ann")}));
    ASSERT_TRUE(qvCase);

    // The first version attaches every document; the second replaces each with its newer form.
    ASSERT_TRUE(await(services.newVersion(QStringLiteral("ann"), QStringLiteral("Ann"), *qvCase)));
    QList<PickedFile> olderFiles;
    for (const Kind &kind : kinds())
        olderFiles.append(
            scratchFile(QStringLiteral("old"), QString::fromLatin1(kind.fileName), kind.older));
    const QList<QVVersion> drafts = await(services.findManyVersionsBycaseId(qvCase->caseId));
    ASSERT_EQ(drafts.size(), 1);
    // The first draft receives every older file at once.
    await(services.newFilesFromOS(olderFiles, qvCase->caseId, drafts[0].versionId, authorCache));
    const QVVersion older = publishDraft(*qvCase, authorCache);
    ASSERT_FALSE(older.draft);

    ASSERT_TRUE(await(services.newVersion(QStringLiteral("ann"), QStringLiteral("Ann"), *qvCase)));
    QString secondId;
    // The new draft is the only version still marked draft.
    for (const QVVersion &version : await(services.findManyVersionsBycaseId(qvCase->caseId))) {
        if (version.draft)
            secondId = version.versionId;
    }
    ASSERT_FALSE(secondId.isEmpty());
    const QList<QVVersionDocument> carried = await(services.findManyVersionDocuments(secondId));
    // The new draft already carries one record per kind from the first version; each is then
    // replaced with its newer content.
    ASSERT_EQ(carried.size(), kinds().size());
    for (const QVVersionDocument &document : carried) {
        const QString fileName = document.name + QLatin1Char('.') + document.extension;
        const auto kind = std::find_if(kinds().cbegin(), kinds().cend(), [&](const Kind &k) {
            return fileName == QLatin1String(k.fileName);
        });
        ASSERT_NE(kind, kinds().cend()) << fileName.toStdString();
        await(services.updateDocumentFromOS(
            {scratchFile(QStringLiteral("new"), fileName, kind->newer)}, qvCase->caseId, secondId,
            document, authorCache));
    }
    const QVVersion newer = publishDraft(*qvCase, authorCache);
    ASSERT_FALSE(newer.draft);
    // The newer version must be published later, which the 1 ms clock steps guarantee.
    ASSERT_GT(newer.published, older.published);

    // Another computer, whose cache holds nothing of the case, compares every newer document.
    const QString readerCache = m_env->scratchPath(QStringLiteral("BobDocuments"));
    ServiceDocumentActions actionServices;
    ScriptedActionPrompts prompts;
    QStackedWidget navigator;
    // A placeholder page, so that a changed current widget shows a comparison screen was pushed.
    navigator.addWidget(new QWidget(&navigator));
    StackComparisonOpener opener(&navigator);
    // The real service-backed actions, with the busy callback ignored.
    DocumentActions actions(&actionServices, &prompts, &opener, [](const QString &, bool) {});
    WorkspaceDocumentContext context;
    context.currentCase = *qvCase;
    context.currentVersion = newer;
    context.selectedCaseId = qvCase->caseId;
    context.selectedVersionId = newer.versionId;
    // The reader's cache is empty, so both sides of each comparison must be fetched.
    context.appDirectory = readerCache;
    navigator.resize(900, 400);
    navigator.show();

    // Reads the stored objects straight from the environment's data folder, to check what is kept
    // at rest.
    const qv::backend::ObjectStore objects(m_env->dataFolder());
    const QList<QVVersionDocument> published =
        await(services.findManyVersionDocuments(newer.versionId));
    ASSERT_EQ(published.size(), kinds().size());
    for (const QVVersionDocument &document : published) {
        const QString fileName = document.name + QLatin1Char('.') + document.extension;
        SCOPED_TRACE(fileName.toStdString());
        const auto kind = std::find_if(kinds().cbegin(), kinds().cend(), [&](const Kind &k) {
            return fileName == QLatin1String(k.fileName);
        });
        ASSERT_NE(kind, kinds().cend());
        // Every newer document replaced its older form, so it is marked modified.
        EXPECT_EQ(document.status, ChangeStatus::modified);
        // What is stored is the container, never the document.
        const auto object = objects.objectFile(document.reference);
        ASSERT_TRUE(object && objects.exists(document.reference))
            << document.reference.toStdString();
        // The stored container must not contain the plain newer bytes.
        EXPECT_FALSE(contentOf(object.value()).contains(kind->newer));

        QWidget *below = navigator.currentWidget();
        runAppTask(actions.run(QStringLiteral("compare"), context, document));
        // Each compare pushes a new screen on top of the one before.
        ASSERT_NE(navigator.currentWidget(), below) << "no comparison screen";
        auto *screen = qobject_cast<ComparisonScreenFrame *>(navigator.currentWidget());
        ASSERT_NE(screen, nullptr);
        // Waits until the screen is shown. A body other than Comparison means it shows a message,
        // which the failure output prints.
        screens_test::waitUntilShown(screen);
        EXPECT_EQ(screen->body(), ComparisonScreenFrame::Body::Comparison)
            << screen->messageLabel()->text().toStdString();

        // Fails if the file was dispatched to a screen of another kind.
        const std::optional<Received> received = kind->receive(screen);
        ASSERT_TRUE(received) << "another kind of screen: " << screen->metaObject()->className();
        EXPECT_EQ(received->info.oldVersion.versionId, older.versionId);
        EXPECT_EQ(received->info.newVersionDocument.versionDocumentId, document.versionDocumentId);
        // The older side is the record of the same lineage in the older version.
        EXPECT_EQ(received->info.oldVersionDocument.origin, document.origin);
        // Both sides were fetched into this computer's cache and decrypted there.
        EXPECT_TRUE(received->info.oldFile.startsWith(readerCache))
            << received->info.oldFile.toStdString();
        EXPECT_TRUE(received->info.newFile.startsWith(readerCache))
            << received->info.newFile.toStdString();
        EXPECT_EQ(contentOf(received->info.oldFile), kind->older);
        EXPECT_EQ(contentOf(received->info.newFile), kind->newer);
        // No leftover ".encrypted" file next to the decrypted newer one.
        EXPECT_FALSE(QFileInfo::exists(received->info.newFile + QStringLiteral(".encrypted")));

        ASSERT_EQ(received->outcome.kind(), ComparisonOutcome::Kind::Ready)
            << received->outcome.error().toStdString();
        const ComparisonSpans &spans = received->outcome.view().spans;
        // "March" must appear only on the deleted side and "June" only on the inserted side. The
        // shared "900" must appear on neither.
        const QString deleted = joinedOf(spans, ComparisonSpan::Style::Delete);
        const QString inserted = joinedOf(spans, ComparisonSpan::Style::Insert);
        EXPECT_TRUE(deleted.contains(QStringLiteral("March"))) << deleted.toStdString();
        EXPECT_TRUE(inserted.contains(QStringLiteral("June"))) << inserted.toStdString();
        EXPECT_FALSE(deleted.contains(QStringLiteral("900")) ||
                     inserted.contains(QStringLiteral("900")))
            << deleted.toStdString() << " / " << inserted.toStdString();
        // The text view shows both the removed and the inserted word.
        const QString shown = screen->textView()->document()->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("March")) &&
                    shown.contains(QStringLiteral("June")))
            << shown.toStdString();
    }
}

} // namespace
