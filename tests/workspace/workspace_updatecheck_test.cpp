/*
 * Tests UpdateCheck: the whole-day count, the run decision table, errors from the version asset, a
 * missing release record, and the real download against a local TCP server. runCase resets the
 * recorder and host, writes a release record relative to the running build, and sets the
 * presenter's answer and the folder the host will return. It then runs the check with a fake
 * downloader that records each URL. Dialog kinds, download count, exit codes and whether the
 * installer file exists are then compared with the expectations in the Case.
 */
#include "workspace_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <db_schema/quorvel.h>
#include <localisation/assets.h>
#include <localisation/localisation.h>
#include <workspace/updatecheck.h>

namespace {

using namespace Qt::Literals::StringLiterals;

using Kind = RecordingDialogPresenter::Kind;
// One hour in microseconds (3600 s times 1e6), the unit of qv::Timestamp offsets here.
constexpr qint64 hour = 3'600'000'000;

TEST(UpdateCheckDays, WholeDaysAreTruncatedTowardZero)
{
    const qv::Timestamp now(1'700'000'000'000'000);
    const struct
    {
        qint64 offset;
        qint64 days;
    } cases[] = {{47 * hour, 1}, {20 * hour, 0}, {-20 * hour, 0}, {-30 * hour, -1}, {74 * hour, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(UpdateCheck::wholeDaysLeft(now, now.addMicroseconds(c.offset)), c.days)
            << c.offset / hour << " hours";
}

class UpdateCheckTest : public WorkspaceTest
{
protected:
    struct Case
    {
        const char *name;
        qint64 versionOffset; ///< published build minus the running one
        // Deadline in hours from now(); negative means it has passed.
        qint64 deadlineHours;
        bool mustupdate;
        // Empty means the confirmation is closed without an answer.
        std::optional<bool> offerAnswer;
        // Empty means the folder picker is cancelled.
        std::optional<QString> folder;
        // Empty means the download itself fails, with no status at all.
        std::optional<UpdateCheck::Response> response;
        // What should happen:
        QList<Kind> dialogs;
        int downloads;
        bool exits;
        bool installerWritten;
        /// The workspace is left (signed out) while the folder picker is open.
        bool leavesWhilePicking = false;
    };

    void SetUp() override
    {
        WorkspaceTest::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }

    void runCase(const Case &c)
    {
        SCOPED_TRACE(c.name);
        // runCase is called repeatedly inside one test, so everything the previous case left
        // behind is cleared, including the installer file.
        m_dialogs->clear();
        m_host->exitCodes.clear();
        m_host->folderRequests = 0;
        QFile::remove(installerPath());
        Quorvel release;
        release.version = UpdateCheck::localBuildNumber() + c.versionOffset;
        release.deadline = now().addMicroseconds(c.deadlineHours * hour);
        release.mustupdate = c.mustupdate;
        release.windows = QStringLiteral("https://downloads.example.test/quorvelSetup.exe");
        putRaw(QStringLiteral("quorvel/release"), release.toJson());
        // The answer is set only for cases whose first dialog is the offer.
        if (c.dialogs.value(0) == Kind::Confirmation)
            m_dialogs->answerConfirmation(c.offerAnswer);
        m_host->folders = {c.folder};
        m_host->shown = true;
        m_host->leaveWhilePicking = c.leavesWhilePicking;

        QStringList requested;
        auto state = makeState(QStringLiteral("u1"));
        // The response is copied so the downloader lambda holds its own value for every call.
        const auto response = c.response;
        await(UpdateCheck::run(state.get(), [&requested, response](QUrl url) {
            requested.append(url.toString());
            return answer(response);
        }));

        EXPECT_EQ(m_dialogs->kinds(), c.dialogs);
        EXPECT_EQ(requested.size(), c.downloads);
        // Going ahead exits exactly once with code 0; otherwise no exit is requested.
        EXPECT_EQ(m_host->exitCodes, c.exits ? QList<int>{0} : QList<int>{});
        EXPECT_EQ(QFile::exists(installerPath()), c.installerWritten);
        if (c.downloads > 0) {
            EXPECT_EQ(requested.value(0), release.windows);
        }
    }

    // A coroutine that completes at once with the given response, standing in for a network
    // download.
    static QCoro::Task<std::optional<UpdateCheck::Response>>
    answer(std::optional<UpdateCheck::Response> response)
    {
        co_return response;
    }

    QString folder() const { return m_folder.path(); }
    QString installerPath() const { return m_folder.path() + QStringLiteral("/quorvelSetup.exe"); }

    QTemporaryDir m_folder;
};

TEST_F(UpdateCheckTest, DecisionTable)
{
    const UpdateCheck::Response ok{200, QByteArrayLiteral("MZ installer")};
    const UpdateCheck::Response missing{404, QByteArrayLiteral("not here")};
    const QString there = folder();
    // Fields in order: name, build offset, deadline hours, mustupdate, offer answer, folder,
    // response, dialogs, downloads, exits, installer written. A newer build with 74 hours left and
    // no mandatory flag is offered. With 12 hours left, a past deadline or mustupdate, two Info
    // dialogs replace the offer and the installer is downloaded.
    const Case cases[] = {
        {"same build", 0, 1, true, {}, there, ok, {}, 0, false, false},
        {"older build", -1, 1, true, {}, there, ok, {}, 0, false, false},
        {"offer declined", 1, 74, false, false, there, ok, {Kind::Confirmation}, 0, false, false},
        {"offer dismissed", 1, 74, false, {}, there, ok, {Kind::Confirmation}, 0, false, false},
        {"offer accepted",
         1,
         74,
         false,
         true,
         there,
         ok,
         {Kind::Confirmation, Kind::Info},
         1,
         true,
         true},
        {"12 hours left", 1, 12, false, {}, there, ok, {Kind::Info, Kind::Info}, 1, true, true},
        {"deadline past", 1, -20, false, {}, there, ok, {Kind::Info, Kind::Info}, 1, true, true},
        {"mustupdate", 1, 240, true, {}, there, ok, {Kind::Info, Kind::Info}, 1, true, true},
        {"folder cancelled", 1, 12, false, {}, std::nullopt, ok, {Kind::Info}, 0, true, false},
        {"answer not 200", 1, 12, false, {}, there, missing, {Kind::Info}, 1, true, false},
        {"download failed", 1, 12, false, {}, there, std::nullopt, {Kind::Info}, 1, false, false},
        // Going ahead ends the process also when the workspace has gone meanwhile; only the
        // message that needs the workspace is left out.
        {"left, then cancelled",
         1,
         12,
         false,
         {},
         std::nullopt,
         ok,
         {Kind::Info},
         0,
         true,
         false,
         true},
        {"left, then downloaded", 1, 12, false, {}, there, ok, {Kind::Info}, 1, true, true, true},
        {"left, then not 200",
         1,
         12,
         false,
         {},
         there,
         missing,
         {Kind::Info},
         1,
         true,
         false,
         true},
        {"left, then failed",
         1,
         12,
         false,
         {},
         there,
         std::nullopt,
         {Kind::Info},
         1,
         false,
         false,
         true},
    };
    for (const Case &c : cases)
        runCase(c);
}

TEST_F(UpdateCheckTest, TheOfferNamesTheDaysAndTheInstallerIsWrittenInTheFolder)
{
    runCase({"offer",
             1,
             74,
             false,
             true,
             folder(),
             UpdateCheck::Response{200, "MZ new build"},
             {Kind::Confirmation, Kind::Info},
             1,
             true,
             true});
    const auto &offer = m_dialogs->calls().at(0);
    // A 74-hour deadline gives 3 whole days, which sits between the two translated halves of the
    // text.
    EXPECT_EQ(offer.text, translate(QStringLiteral("newVersionFirstHalf")) + QStringLiteral(" 3 ") +
                              translate(QStringLiteral("newVersionSecondHalf")));
    const auto &done = m_dialogs->calls().at(1);
    EXPECT_EQ(done.title, translate(QStringLiteral("newUpdated")));
    EXPECT_EQ(done.text, translate(QStringLiteral("updateComplete")));
    EXPECT_EQ(done.icon, DialogIcon::success());
    QFile installer(installerPath());
    ASSERT_TRUE(installer.open(QIODevice::ReadOnly));
    EXPECT_EQ(installer.readAll(), QByteArrayLiteral("MZ new build"));
}

TEST_F(UpdateCheckTest, AMandatoryUpdateSaysSoFirst)
{
    // With a mandatory update and a cancelled picker, only the first message is shown; the process
    // still exits and nothing is downloaded.
    runCase(
        {"mandatory", 1, 240, true, {}, std::nullopt, std::nullopt, {Kind::Info}, 0, true, false});
    EXPECT_EQ(m_dialogs->calls().at(0).title, translate(QStringLiteral("newUpdated")));
    EXPECT_EQ(m_dialogs->calls().at(0).text, translate(QStringLiteral("newUpdateMessage")));
}

TEST_F(UpdateCheckTest, AnInstallerThatCannotBeWrittenLeavesTheApplicationRunning)
{
    // The target folder does not exist, so writing fails after the download. The process is not
    // ended and no completion message follows.
    runCase({"unwritable",
             1,
             12,
             false,
             {},
             folder() + QStringLiteral("/missing/deeper"),
             UpdateCheck::Response{200, "MZ"},
             {Kind::Info},
             1,
             false,
             false});
}

TEST_F(UpdateCheckTest, AnUnreadableVersionAssetEndsTheCheckWithAnErrorAndOffersNothing)
{
    Quorvel release;
    // The published number is far above any build, but the check must fail on reading the local
    // build number first.
    release.version = 1'000'000;
    release.deadline = now().addMicroseconds(2 * hour);
    release.mustupdate = true;
    release.windows = QStringLiteral("https://downloads.example.test/quorvelSetup.exe");
    putRaw(QStringLiteral("quorvel/release"), release.toJson());
    const struct
    {
        const char *name;
        std::optional<QByteArray> content; ///< none: the asset is missing
        const char *error;
    } cases[] = {
        {"missing", std::nullopt, "the version asset cannot be read"},
        {"not JSON", "{\"number\": ", "the version asset is not a JSON object"},
        {"a number", "{\"number\": 7}", "the version asset's number is not a text"},
        {"not an integer", "{\"number\": \"7b\"}", "the version asset's number is not an integer"},
    };
    // Assets are read from a folder inside the temporary directory. The guard restores the test
    // application's assets when the test ends, also when an ASSERT leaves early.
    const QString root = m_folder.filePath(QStringLiteral("assets-root"));
    Assets::setRoot(root);
    const auto builtAssets = qScopeGuard([] { ensureAppTestApplication(); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Assets::path(UpdateCheck::versionAsset());
        // Removing the file at each step keeps one case's content out of the next; the "missing"
        // case relies on it.
        QFile::remove(file);
        if (c.content) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            QFile asset(file);
            ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
            asset.write(*c.content);
        }
        auto state = makeState(QStringLiteral("u1"));
        int downloads = 0;
        // Every case must throw a runtime_error with its exact message. Falling through to
        // ADD_FAILURE means run finished without the build number.
        try {
            await(UpdateCheck::run(state.get(), [&downloads](QUrl) {
                ++downloads;
                return answer(std::nullopt);
            }));
            ADD_FAILURE() << "the check went on without a build number";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_TRUE(m_dialogs->calls().isEmpty());
        EXPECT_EQ(downloads, 0);
        EXPECT_TRUE(m_host->exitCodes.isEmpty());
    }
}

TEST_F(UpdateCheckTest, NoReleaseRecordEndsTheCheckSilently)
{
    auto state = makeState(QStringLiteral("u1"));
    // No quorvel/release record is put in the store. The check ends with no dialog and no exit,
    // using its default downloader.
    await(UpdateCheck::run(state.get()));
    EXPECT_TRUE(m_dialogs->calls().isEmpty());
    EXPECT_TRUE(m_host->exitCodes.isEmpty());
}

} // namespace

namespace {

/// Answers every connection once with status and body, then closes it.
class OneAnswerServer : public QTcpServer
{
public:
    // Replies once the data read contains the blank line that ends the request headers.
    // Content-Length and "Connection: close" let the client know the body is complete.
    OneAnswerServer(QByteArray statusLine, QByteArray body)
        : m_statusLine(std::move(statusLine))
        , m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 " + m_statusLine +
                              "\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                              "\r\nConnection: close\r\n\r\n" + m_body);
                // disconnectFromHost sends any pending written data before closing.
                socket->disconnectFromHost();
            });
        });
        // No port is given, so the system chooses one; url reads it back with serverPort.
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/quorvelSetup.exe").arg(serverPort()));
    }

private:
    QByteArray m_statusLine;
    QByteArray m_body;
};

TEST_F(UpdateCheckTest, TheDownloadGivesStatusAndBodyOrNothing)
{
    OneAnswerServer ok("200 OK", "MZ installer");
    const auto answer = await(UpdateCheck::download(ok.url()));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, QByteArrayLiteral("MZ installer"));

    OneAnswerServer missing("404 Not Found", "gone");
    EXPECT_EQ(await(UpdateCheck::download(missing.url()))->status, 404);

    // After close, the port refuses connections, and download gives no response at all. A file URL
    // also gives none.
    const QUrl refused = ok.url();
    ok.close();
    EXPECT_FALSE(await(UpdateCheck::download(refused)).has_value());
    EXPECT_FALSE(
        await(UpdateCheck::download(QUrl(QStringLiteral("file:///etc/hostname")))).has_value());
}

} // namespace
