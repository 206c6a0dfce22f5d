/*
 * Tests the PDF-to-text conversion client against a scripted HTTP server that answers each request
 * by its path, and once against a local conversion service emulator that converts real PDFs.
 * ConversionTest sets up a temporary asset root holding the service key, a cache folder and an
 * input file, and passes PdfConversion a base address and a wait function through useService, so
 * each requested wait is recorded without sleeping. ScriptedService keeps one answer per step:
 * create job, fetch upload task, upload, poll and download. Tests change one answer and check how
 * far the client gets, what it wrote and what it logged.
 */
#include "payments_scriptedserver.h"
#include "payments_testloop.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <backendtestenvironment.h>
#include <db_services/conversion/pdfconversion.h>
#include <emulators/conversionservice.h>
#include <gtest/gtest.h>
#include <localisation/assets.h>

using namespace std::chrono_literals;

namespace {

const QByteArray serviceKey = "key-for-tests";

// Default wait: returns at once, so polling runs with no delay and only m_waits records the
// requested intervals.
QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

// Gives the stand-in's worker thread time to convert between polls.
QCoro::Task<> shortWait(std::chrono::milliseconds)
{
    co_await QCoro::sleepFor(20ms);
}

// Draws the text onto one page of a PDF written to memory, so the emulator has real text to
// extract.
QByteArray pdfSaying(const QString &text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.drawText(QPointF(500, 1000), text);
    painter.end();
    return buffer.data();
}

// Returns a marker rather than failing, so a missing file shows up in the EXPECT_EQ message.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates the parent folders first, since the key asset sits in a subfolder of the temporary
    // directory.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

class ConversionTest : public ::testing::Test
{
protected:
    // Forces the offscreen platform unless one is already set, so QPdfWriter and QPainter work
    // with no display; the application object is static and made only when none exists yet.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "conversion_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            static QGuiApplication app(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        Assets::setRoot(m_temp.filePath(QStringLiteral("assets-root")));
        // Each test gets a fresh temporary directory, so the key asset is written anew and a test
        // that removes or replaces it cannot affect the next one.
        writeFile(keyAsset(), R"({"cloudconvert_api_key": ")" + serviceKey + R"("})");
        // output() appends the file name directly, so the cache path carries its trailing
        // separator.
        m_cache = m_temp.filePath(QStringLiteral("cache/case/version")) + QDir::separator();
        QDir().mkpath(m_cache);
        m_pdf = m_temp.filePath(QStringLiteral("report one.pdf"));
        writeFile(m_pdf, "%PDF-1.4 pretend");
        // Points the client at the scripted server by default; the emulator test calls useService
        // again.
        useService(m_server.url(QStringLiteral("/")), &noWait);
    }

    void TearDown() override
    {
        // Resetting the environment and the asset root keeps one test's address and wait function
        // out of the next test.
        PdfConversion::setEnvironment({});
        Assets::setRoot({});
    }

    QString keyAsset() const
    {
        return Assets::path(QStringLiteral("assets/json/cloudconvert.json"));
    }

    // Each wait the client asks for is appended to m_waits before the given function runs;
    // clearing m_waits first makes the counts start at zero.
    void useService(const QUrl &base, QCoro::Task<> (*wait)(std::chrono::milliseconds))
    {
        m_waits.clear();
        PdfConversion::setEnvironment({[base] { return base; },
                                       [this, wait](std::chrono::milliseconds interval) {
                                           m_waits.append(interval);
                                           return wait(interval);
                                       }});
    }

    bool convert(const QString &documentId = QStringLiteral("abc"))
    {
        return awaitTask(PdfConversion::convertPdfToTxt(m_pdf, m_cache, documentId));
    }

    QString output(const QString &documentId = QStringLiteral("abc")) const
    {
        return m_cache + documentId + QStringLiteral(".txt");
    }

    QTemporaryDir m_temp;
    ScriptedServer m_server;
    QString m_cache;
    QString m_pdf;
    QList<std::chrono::milliseconds> m_waits;
};

/// Plays the conversion service: the job, its upload task, the form, the job as polled and the
/// download, each answer changeable by the test.
class ScriptedService
{
public:
    // Installs its answer function as the server's script, which captures this object, so the
    // object must outlive every request made while the script is set.
    explicit ScriptedService(ScriptedServer &server)
        : m_server(server)
    {
        // origin is the server's own address, so the upload and download URLs inside the answers
        // lead back to the same server.
        const QByteArray origin = server.url(QString()).toString().toUtf8();
        // Two tasks carry the import name, so a test can check that the client fetches the first
        // of them.
        created = ScriptedServer::jsonAnswer(
            201, R"({"data":{"id":"job-1","status":"waiting","tasks":[)"
                 R"({"id":"t-convert","name":"convert-quorvel-file"},)"
                 R"({"id":"t-import","name":"import-quorvel-file"},)"
                 R"({"id":"t-import-2","name":"import-quorvel-file"}]}})");
        task = ScriptedServer::jsonAnswer(
            200, R"({"data":{"id":"t-import","result":{"form":{"url":")" + origin +
                     R"(/upload/t-import?sig=1","parameters":)"
                     R"({"zeta":"z 1","expires":1700000000,"alpha":"a"}}}}})");
        uploaded = ScriptedServer::jsonAnswer(201, R"({"data":{"id":"t-import"}})");
        // By default the first poll finds a finished job, so no wait is requested.
        polls = {finishedJob(origin + "/download/tok")};
        download = ScriptedServer::answer(200, "converted text", {{"Content-Type", "text/plain"}});
        server.setScript(
            [this](const ScriptedServer::Request &request) { return answer(request); });
    }

    static QByteArray job(const QByteArray &status, const QByteArray &tasks = "[]")
    {
        return ScriptedServer::jsonAnswer(200, R"({"data":{"id":"job-1","status":")" + status +
                                                   R"(","tasks":)" + tasks + "}}");
    }

    static QByteArray finishedJob(const QByteArray &downloadUrl)
    {
        return job("finished", R"([{"name":"convert-quorvel-file","result":{"files":[]}},)"
                               R"({"name":"export-quorvel-file","result":{"files":[)"
                               R"({"filename":"x.txt","url":")" +
                                   downloadUrl + R"("}]}}])");
    }

    QByteArray created;
    QByteArray task;
    QByteArray uploaded;
    /// The answers to the polls in turn; the last one repeats.
    QList<QByteArray> polls;
    QByteArray download;
    int pollCount = 0;

private:
    // Order matters: "/v2/jobs" is matched exactly before the "/v2/jobs/" prefix, so job creation
    // and polls get different answers.
    QByteArray answer(const ScriptedServer::Request &request)
    {
        const QByteArray path = request.target;
        if (path == "/v2/jobs")
            return created;
        if (path.startsWith("/v2/tasks/"))
            return task;
        if (path.startsWith("/upload/"))
            return uploaded;
        // pollCount rises on each poll and the index is clamped to the last entry, e.g. with two
        // answers the third and later polls get the second; with no answers the index is -1 and
        // value() gives an empty answer.
        if (path.startsWith("/v2/jobs/"))
            return polls.value(std::min<qsizetype>(pollCount++, polls.size() - 1));
        if (path.startsWith("/download/"))
            return download;
        // Any other path gets a 404 with no body.
        return ScriptedServer::answer(404, {});
    }

    ScriptedServer &m_server;
};

// Builds the text a plain multipart field should contain, so the test can find each field with
// indexOf and compare their positions.
QByteArray formField(const QByteArray &name, const QByteArray &value)
{
    return "form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

} // namespace

// Follows the whole exchange: five requests in order, with the key sent only to the service API,
// never to the upload or download address.
TEST_F(ConversionTest, SpeaksTheServiceApiStepByStep)
{
    ScriptedService service(m_server);
    // An older text in the output must be replaced by the downloaded one.
    writeFile(output(), "an older text");
    ASSERT_TRUE(convert());
    EXPECT_EQ(readFile(output()), "converted text");
#ifdef Q_OS_UNIX
    // The text of a decrypted document is as private as the document.
    EXPECT_EQ(QFile::permissions(output()),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
#endif

    const QList<ScriptedServer::Request> &requests = m_server.requests();
    ASSERT_EQ(requests.size(), 5);
    const QByteArray bearer = "Bearer " + serviceKey;

    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v2/jobs");
    EXPECT_EQ(requests[0].header("Authorization"), bearer);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, PdfConversion::jobBody());
    EXPECT_EQ(requests[0].body,
              R"({"tasks":{"import-quorvel-file":{"operation":"import/upload"},)"
              R"("convert-quorvel-file":{"operation":"convert","input":["import-quorvel-file"],)"
              R"("output_format":"txt"},"export-quorvel-file":{"operation":"export/url",)"
              R"("input":["convert-quorvel-file"]}}})");

    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/v2/tasks/t-import"); // the first task of that name
    EXPECT_EQ(requests[1].header("Authorization"), bearer);

    // The upload goes to the form's own address, without the key, fields in the form's order.
    const ScriptedServer::Request &upload = requests[2];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.target, "/upload/t-import?sig=1");
    EXPECT_TRUE(upload.header("Authorization").isEmpty());
    EXPECT_TRUE(upload.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // indexOf gives -1 for a missing field, so checking zeta >= 0 and each later position above
    // the one before also proves that every field is present.
    const qsizetype zeta = upload.body.indexOf(formField("zeta", "z 1"));
    const qsizetype expires = upload.body.indexOf(formField("expires", "1700000000"));
    const qsizetype alpha = upload.body.indexOf(formField("alpha", "a"));
    const qsizetype file =
        upload.body.indexOf("form-data; name=\"file\"; filename=\"report one.pdf\"");
    EXPECT_GE(zeta, 0);
    EXPECT_GT(expires, zeta);
    EXPECT_GT(alpha, expires);
    EXPECT_GT(file, alpha);
    const QByteArray filePart = upload.body.mid(file);
    EXPECT_TRUE(filePart.contains("application/octet-stream"));
    EXPECT_TRUE(filePart.contains("\r\n\r\n%PDF-1.4 pretend\r\n"));

    EXPECT_EQ(requests[3].method, "GET");
    EXPECT_EQ(requests[3].target, "/v2/jobs/job-1");
    EXPECT_EQ(requests[3].header("Authorization"), bearer);

    EXPECT_EQ(requests[4].target, "/download/tok");
    EXPECT_TRUE(requests[4].header("Authorization").isEmpty());
    // No wait was requested, since the first poll already found a finished job.
    EXPECT_TRUE(m_waits.isEmpty());
}

TEST_F(ConversionTest, AJobNotCreatedEndsAtOnce)
{
    // Even 200 fails: among these statuses only the default 201 lets job creation go on.
    for (const int status : {200, 401, 422}) {
        ScriptedService service(m_server);
        service.created = ScriptedServer::jsonAnswer(status, R"({"data":{"id":"job-1"}})");
        const qsizetype before = m_server.requests().size();
        EXPECT_FALSE(convert()) << status;
        // Exactly one more request: after a refused job nothing else is sent.
        EXPECT_EQ(m_server.requests().size(), before + 1) << status;
    }
    EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(ConversionTest, OnlyAnUploadAnsweredWith201GoesOn)
{
    for (const int status : {200, 204, 403}) {
        ScriptedService service(m_server);
        service.uploaded = ScriptedServer::answer(status, {});
        const qsizetype before = m_server.requests().size();
        EXPECT_FALSE(convert()) << status;
        // Job creation, task fetch and upload are sent, then nothing more.
        EXPECT_EQ(m_server.requests().size(), before + 3) << status;
    }
    EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(ConversionTest, PollingWaitsBetweenPollsUntilTheExportHasAResult)
{
    ScriptedService service(m_server);
    const QByteArray download = m_server.url(QStringLiteral("/download/tok")).toString().toUtf8();
    // Polls with no export result, or with a null one, keep the client polling just as waiting or
    // processing do.
    service.polls = {
        ScriptedService::job("waiting"),
        ScriptedService::job("processing"),
        ScriptedService::job("finished", R"([{"name":"export-quorvel-file"}])"),
        ScriptedService::job("finished", R"([{"name":"export-quorvel-file","result":null}])"),
        ScriptedService::finishedJob(download),
    };
    ASSERT_TRUE(convert());
    EXPECT_EQ(service.pollCount, 5);
    // Five polls but four waits of 3000 ms: the client waits only between polls, not after the one
    // that succeeds.
    EXPECT_EQ(m_waits, QList<std::chrono::milliseconds>(4, 3000ms));
}

TEST_F(ConversionTest, AFailedJobEndsAfterThatPollWithoutWaiting)
{
    ScriptedService service(m_server);
    service.polls = {ScriptedService::job("failed")};
    EXPECT_FALSE(convert());
    EXPECT_EQ(service.pollCount, 1);
    EXPECT_TRUE(m_waits.isEmpty());
}

TEST_F(ConversionTest, AJobThatNeverFinishesGivesUpAfterSixtyPollsAndWaits)
{
    ScriptedService service(m_server);
    service.polls = {ScriptedService::job("processing")};
    EXPECT_FALSE(convert());
    // Sixty polls with a wait after each, the last one too; with real 3000 ms waits this would
    // take 180 seconds.
    EXPECT_EQ(service.pollCount, 60);
    EXPECT_EQ(m_waits.size(), 60);
    EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(ConversionTest, TheDownloadsBodyIsWrittenWhateverItsStatus)
{
    ScriptedService service(m_server);
    // A 404 download still gives true, and its body becomes the text.
    service.download = ScriptedServer::answer(404, "Not here");
    ASSERT_TRUE(convert(QStringLiteral("doc-2")));
    EXPECT_EQ(readFile(output(QStringLiteral("doc-2"))), "Not here");
}

TEST_F(ConversionTest, AnswersLackingTheirMembersGiveFalse)
{
    struct Case
    {
        const char *what;
        std::function<void(ScriptedService &)> change;
    };
    // Each case changes one answer in a fresh service; the client must return false and write no
    // output.
    const QList<Case> cases = {
        {"job answer not JSON",
         [](ScriptedService &s) {
             s.created = ScriptedServer::answer(201, "<html>");
         }},
        {"no upload task",
         [](ScriptedService &s) {
             s.created = ScriptedServer::jsonAnswer(
                 201, R"({"data":{"id":"j","tasks":[{"id":"t","name":"other"}]}})");
         }},
        {"task without form",
         [](ScriptedService &s) {
             s.task = ScriptedServer::jsonAnswer(200, R"({"data":{}})");
         }},
        {"poll without status",
         [](ScriptedService &s) {
             s.polls = {ScriptedServer::jsonAnswer(401, R"({"message":"x"})")};
         }},
        {"export without files",
         [](ScriptedService &s) {
             s.polls = {ScriptedService::job(
                 "finished", R"([{"name":"export-quorvel-file","result":{"files":[]}}])")};
         }},
    };
    for (const Case &c : cases) {
        ScriptedService service(m_server);
        c.change(service);
        EXPECT_FALSE(convert()) << c.what;
    }
    EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(ConversionTest, AMissingOrBrokenKeyAssetEndsBeforeAnyRequest)
{
    ScriptedService service(m_server);
    // The empty entry means removing the asset; the other two cannot be parsed or lack the key
    // member, and none may lead to a request.
    for (const QByteArray &content :
         {QByteArray(), QByteArray("not json"), QByteArray(R"({"other_key":"x"})")}) {
        if (content.isEmpty())
            QFile::remove(keyAsset());
        else
            writeFile(keyAsset(), content);
        EXPECT_FALSE(convert()) << content.constData();
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(ConversionTest, ADocumentIdThatIsNoFileNameIsRefused)
{
    ScriptedService service(m_server);
    // An id with a path part would put the output outside the cache folder; it is refused before
    // any request.
    EXPECT_FALSE(convert(QStringLiteral("../escape")));
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(m_cache + QStringLiteral("../escape.txt")));
}

TEST_F(ConversionTest, ConvertsARealPdfThroughTheStandIn)
{
    qv::emulators::ConversionServiceOptions options;
    options.apiKey = serviceKey;
    qv::emulators::ConversionService standIn(options);
    QString error;
    ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
    // Uses the emulator's address and a real 20 ms pause between polls.
    useService(standIn.baseUrl(), &shortWait);
    writeFile(m_pdf, pdfSaying(QStringLiteral("Quarterly totals 2026")));

    ASSERT_TRUE(convert());
    EXPECT_TRUE(readFile(output()).contains("Quarterly totals 2026"))
        << readFile(output()).toStdString();

    // A file that is no PDF makes the job fail.
    writeFile(m_pdf, "plain words, no PDF");
    EXPECT_FALSE(convert(QStringLiteral("broken")));
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("broken"))));

    // The stand-in refuses a wrong key as the service does.
    writeFile(keyAsset(), R"({"cloudconvert_api_key":"wrong"})");
    EXPECT_FALSE(convert(QStringLiteral("other")));
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("other"))));
}

TEST_F(ConversionTest, AnInterruptedDownloadLeavesTheEarlierTextAlone)
{
    ScriptedService service(m_server);
    // Promises more than it sends, then closes the connection.
    service.download = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial";
    writeFile(output(), "an older text");
    EXPECT_FALSE(convert());
    // The earlier text survives, and no other file, such as a partial download, is left in the
    // cache folder.
    EXPECT_EQ(readFile(output()), "an older text");
    EXPECT_EQ(QDir(m_cache).entryList(QDir::Files), QStringList{QStringLiteral("abc.txt")});
}

namespace {

QStringList capturedMessages;

// Collects every message while installed, so the test can search all output for the key.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}

} // namespace

TEST_F(ConversionTest, TheKeyIsNeverLogged)
{
    // Turns on the client's logging categories, so debug output is produced and checked too.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*=true"));
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&captureMessage);
    {
        ScriptedService service(m_server);
        EXPECT_TRUE(convert());
        service.created = ScriptedServer::jsonAnswer(401, R"({"message":"Unauthenticated."})");
        EXPECT_FALSE(convert());
        service.created = "garbage";
        EXPECT_FALSE(convert());
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // At least one message must be captured, or the check below would pass with nothing to check.
    EXPECT_FALSE(capturedMessages.isEmpty());
    for (const QString &message : std::as_const(capturedMessages))
        EXPECT_FALSE(message.contains(QString::fromUtf8(serviceKey))) << message.toStdString();
}

TEST_F(ConversionTest, TheServiceAddressComesFromTheDeploymentSettingsFile)
{
    ScriptedService service(m_server);
    qv::test::BackendTestEnvironment::Options options;
    options.initializeApp = false;
    options.adjustSettings = [this](qv::deployment::DeploymentSettings &settings) {
        // The URL keeps its trailing slash, and the first request's target must still be exactly
        // "/v2/jobs".
        settings.conversionServiceUrl = m_server.url(QStringLiteral("/")); // with its slash
    };
    qv::test::BackendTestEnvironment env(options);
    // Clearing the environment makes the client fall back to its defaults, here the address from
    // the deployment settings.
    PdfConversion::setEnvironment({});
    // The default wait would take three seconds; the job is finished at the first poll.
    EXPECT_TRUE(convert());
    ASSERT_FALSE(m_server.requests().isEmpty());
    EXPECT_EQ(m_server.requests()[0].target, "/v2/jobs");
}
