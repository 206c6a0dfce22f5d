/*
 * Starts a ConversionService on a local address and drives it over HTTP as the application would.
 * The flow creates a job with the bearer key, reads the upload task's form, posts a multipart
 * upload, polls until the job ends, and fetches the exported text. Each test gets a new service
 * with the same key. createJob must run before upload or endedJob, because it fills m_jobId,
 * m_uploadUrl and m_parameters, which those use. Other tests cover key checks, job bodies the
 * service refuses with 422, the rules on uploads, and a job failed by a file that is not a PDF.
 */
#include "httptestclient.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <emulators/conversionservice.h>
#include <gtest/gtest.h>

using qv::emulators::ConversionService;
using qv::emulators::ConversionServiceOptions;

namespace {

const QByteArray apiKey = "test-conversion-key";
// Sends "Bearer " followed by apiKey, the exact form that RefusesApiRequestsWithoutTheKey varies.
const HttpTestClient::Headers keyHeader{{"Authorization", "Bearer " + apiKey}};

// The job the application creates, byte for byte.
const QByteArray jobBody =
    R"({"tasks":{"import-quorvel-file":{"operation":"import/upload"},)"
    R"("convert-quorvel-file":{"operation":"convert","input":["import-quorvel-file"],)"
    R"("output_format":"txt"},"export-quorvel-file":{"operation":"export/url",)"
    R"("input":["convert-quorvel-file"]}}})";

// Draws each string in a 24-point font at (500, 1000) on its own page. newPage is called only
// between strings, so n strings give n pages. painter.end() runs before the buffer is read, so the
// writer has finished the document.
QByteArray pdfWithPages(const QStringList &pages)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(500, 1000), pages[i]);
    }
    painter.end();
    return buffer.data();
}

// Unwraps the "data" object of a JSON answer; a missing or non-object value yields an empty
// object.
QJsonObject data(const HttpAnswer &answer)
{
    return answer.json().value(QLatin1String("data")).toObject();
}

// Answers list tasks as an array of objects with a "name" field, unlike the request, which keys
// them by name. Returns the first match, or an empty object when no task has that name.
QJsonObject taskNamed(const QJsonObject &job, const QString &name)
{
    for (const QJsonValue &task : job.value(QLatin1String("tasks")).toArray()) {
        if (task[QLatin1String("name")].toString() == name)
            return task.toObject();
    }
    return {};
}

class ConversionServiceTest : public ::testing::Test
{
protected:
    // Defaults to the offscreen platform when none is set, so painting and fonts work without a
    // display. The application is a function-local static created once for the whole suite, and
    // its argc and argv are static because QGuiApplication keeps referring to them.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "emulators_conversion_tests";
        static char *argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }

    // A fresh service per test keeps jobs and uploads from leaking between tests; a failed start
    // ends the test with the service's error text.
    void SetUp() override
    {
        ConversionServiceOptions options;
        options.apiKey = apiKey;
        m_service = std::make_unique<ConversionService>(options);
        QString error;
        ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    }

    // Joins the path onto the base URL as strings, so the path must start with "/".
    QUrl api(const QString &path) const { return QUrl(m_service->baseUrl().toString() + path); }

    // Creates the job and reads its upload form, as the application does.
    void createJob()
    {
        const HttpAnswer created =
            m_client.postJson(api(QStringLiteral("/v2/jobs")), jobBody, keyHeader);
        ASSERT_EQ(created.status, 201) << created.body.toStdString();
        m_jobId = data(created).value(QLatin1String("id")).toString();
        EXPECT_EQ(data(created).value(QLatin1String("status")).toString(),
                  QStringLiteral("waiting"));
        // The upload task is found by its name from jobBody; its details give the form URL and the
        // parameters to send back.
        const QString uploadTaskId = taskNamed(data(created), QStringLiteral("import-quorvel-file"))
                                         .value(QLatin1String("id"))
                                         .toString();
        ASSERT_FALSE(uploadTaskId.isEmpty());
        const HttpAnswer task =
            m_client.get(api(QStringLiteral("/v2/tasks/") + uploadTaskId), keyHeader);
        ASSERT_EQ(task.status, 200);
        const QJsonObject form = data(task)
                                     .value(QLatin1String("result"))
                                     .toObject()
                                     .value(QLatin1String("form"))
                                     .toObject();
        m_uploadUrl = QUrl(form.value(QLatin1String("url")).toString());
        m_parameters = form.value(QLatin1String("parameters")).toObject();
        ASSERT_TRUE(m_uploadUrl.isValid());
        ASSERT_FALSE(m_parameters.isEmpty());
    }

    // Each parameter becomes a form-data field, with strings sent as UTF-8 and other values as
    // integers. The file part is named "file" with filename report.pdf, which the export later
    // turns into report.txt. withFile set to false leaves the file part out.
    HttpAnswer upload(const QByteArray &content, const QJsonObject &parameters,
                      bool withFile = true)
    {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            QHttpPart field;
            field.setHeader(QNetworkRequest::ContentDispositionHeader,
                            QStringLiteral("form-data; name=\"%1\"").arg(it.key()));
            field.setBody(it.value().isString() ? it.value().toString().toUtf8()
                                                : QByteArray::number(it.value().toInteger()));
            form->append(field);
        }
        if (withFile) {
            QHttpPart file;
            file.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"file\"; filename=\"report.pdf\""));
            file.setHeader(QNetworkRequest::ContentTypeHeader,
                           QStringLiteral("application/octet-stream"));
            file.setBody(content);
            form->append(file);
        }
        return m_client.postForm(m_uploadUrl, form);
    }

    // Polls the job until it has ended, waiting for the service between polls.
    QJsonObject endedJob()
    {
        // Polls at most 50 times, waiting up to 200 ms for jobChanged between polls, which is
        // about 10 seconds at worst. An empty object is returned when the job never ends, and the
        // callers' status checks then fail.
        QSignalSpy changed(m_service.get(), &ConversionService::jobChanged);
        for (int i = 0; i < 50; ++i) {
            const QJsonObject job =
                data(m_client.get(api(QStringLiteral("/v2/jobs/") + m_jobId), keyHeader));
            const QString status = job.value(QLatin1String("status")).toString();
            if (status == QLatin1String("finished") || status == QLatin1String("failed"))
                return job;
            changed.wait(200);
        }
        return {};
    }

    std::unique_ptr<ConversionService> m_service;
    HttpTestClient m_client;
    QString m_jobId;
    QUrl m_uploadUrl;
    QJsonObject m_parameters;
};

// A two-page PDF must come back as text containing both pages, in page order.
TEST_F(ConversionServiceTest, ConvertsAnUploadedPdfToText)
{
    createJob();
    const HttpAnswer uploaded =
        upload(pdfWithPages({QStringLiteral("Hello quorvel"), QStringLiteral("Second page 42")}),
               m_parameters);
    ASSERT_EQ(uploaded.status, 201) << uploaded.body.toStdString();

    const QJsonObject job = endedJob();
    ASSERT_EQ(job.value(QLatin1String("status")).toString(), QStringLiteral("finished"));
    const QJsonArray files = taskNamed(job, QStringLiteral("export-quorvel-file"))
                                 .value(QLatin1String("result"))
                                 .toObject()
                                 .value(QLatin1String("files"))
                                 .toArray();
    // One export file is expected, named after the uploaded report.pdf with a .txt ending.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][QLatin1String("filename")].toString(), QStringLiteral("report.txt"));

    // The export address needs no key.
    const HttpAnswer text = m_client.get(QUrl(files[0][QLatin1String("url")].toString()));
    ASSERT_EQ(text.status, 200);
    const QString content = QString::fromUtf8(text.body);
    EXPECT_TRUE(content.contains(QStringLiteral("Hello quorvel"))) << text.body.toStdString();
    EXPECT_GT(content.indexOf(QStringLiteral("Second page 42")),
              content.indexOf(QStringLiteral("Hello quorvel")));
}

// Each refused header is tried in turn: none at all, a wrong key, the right key without "Bearer ",
// and the key with an extra character. Each must get 401 for job creation, job reads and task
// reads. The job answer must not leak the job id.
TEST_F(ConversionServiceTest, RefusesApiRequestsWithoutTheKey)
{
    createJob();
    const QList<HttpTestClient::Headers> refused{
        {},
        {{"Authorization", "Bearer wrong-key"}},
        {{"Authorization", apiKey}},
        {{"Authorization", "Bearer " + apiKey + "x"}},
    };
    for (const HttpTestClient::Headers &headers : refused) {
        SCOPED_TRACE(headers.isEmpty() ? "no header" : headers[0].second.toStdString());
        EXPECT_EQ(m_client.postJson(api(QStringLiteral("/v2/jobs")), jobBody, headers).status, 401);
        const HttpAnswer job = m_client.get(api(QStringLiteral("/v2/jobs/") + m_jobId), headers);
        EXPECT_EQ(job.status, 401);
        EXPECT_FALSE(job.body.contains(m_jobId.toUtf8()));
        // The task id "x" does not exist, yet 401 is expected, so the key check must come before
        // the lookup.
        EXPECT_EQ(m_client.get(api(QStringLiteral("/v2/tasks/x")), headers).status, 401);
    }
}

// Each body must be refused with 422 and code INVALID_DATA, whether it is malformed JSON, has no
// tasks, or asks for an operation or format the service does not run.
TEST_F(ConversionServiceTest, RefusesJobsItCannotRun)
{
    const QList<std::pair<const char *, QByteArray>> cases{
        {"not JSON", "{tasks"},
        {"no tasks", R"({"tasks":{}})"},
        {"unknown operation", R"({"tasks":{"a":{"operation":"import/url"}}})"},
        {"other output format",
         R"({"tasks":{"a":{"operation":"import/upload"},)"
         R"("b":{"operation":"convert","input":"a","output_format":"docx"}}})"},
        {"other input format", R"({"tasks":{"a":{"operation":"import/upload"},)"
                               R"("b":{"operation":"convert","input":"a","input_format":"docx",)"
                               R"("output_format":"txt"}}})"},
        {"convert without input",
         R"({"tasks":{"b":{"operation":"convert","output_format":"txt"}}})"},
        {"export of an import", R"({"tasks":{"a":{"operation":"import/upload"},)"
                                R"("c":{"operation":"export/url","input":["a"]}}})"},
    };
    for (const auto &[what, body] : cases) {
        SCOPED_TRACE(what);
        const HttpAnswer answer =
            m_client.postJson(api(QStringLiteral("/v2/jobs")), body, keyHeader);
        EXPECT_EQ(answer.status, 422) << answer.body.toStdString();
        EXPECT_EQ(answer.json().value(QLatin1String("code")).toString(),
                  QStringLiteral("INVALID_DATA"));
    }
}

// A signature field that does not match what the service issued, or no form fields at all, gives
// 403. No file part gives 422, and a raw body that is not a form gives 400. The first valid upload
// gives 201 and a second one gives 400. Unknown upload paths and download tokens give 404.
TEST_F(ConversionServiceTest, TakesOneUploadThatCarriesItsForm)
{
    createJob();
    QJsonObject forged = m_parameters;
    // insert replaces any existing signature, so the form no longer matches the one the service
    // issued.
    forged.insert(QStringLiteral("signature"), QStringLiteral("0000"));
    EXPECT_EQ(upload("%PDF", forged).status, 403);
    EXPECT_EQ(upload("%PDF", m_parameters, false).status, 422);
    EXPECT_EQ(upload("%PDF", {}).status, 403);
    EXPECT_EQ(m_client.post(m_uploadUrl, "%PDF", {{"Content-Type", "application/pdf"}}).status,
              400);

    const QByteArray pdf = pdfWithPages({QStringLiteral("once")});
    EXPECT_EQ(upload(pdf, m_parameters).status, 201);
    EXPECT_EQ(upload(pdf, m_parameters).status, 400);

    m_uploadUrl = api(QStringLiteral("/upload/no-such-task"));
    EXPECT_EQ(upload(pdf, m_parameters).status, 404);
    EXPECT_EQ(m_client.get(api(QStringLiteral("/download/no-such-token"))).status, 404);
}

// The upload itself is accepted with 201; the failure appears later, as a failed job whose convert
// task is in error and whose export task has no result.
TEST_F(ConversionServiceTest, AFileThatIsNoPdfFailsTheJob)
{
    createJob();
    ASSERT_EQ(upload("plain text, not a PDF", m_parameters).status, 201);
    const QJsonObject job = endedJob();
    EXPECT_EQ(job.value(QLatin1String("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(taskNamed(job, QStringLiteral("convert-quorvel-file"))
                  .value(QLatin1String("status"))
                  .toString(),
              QStringLiteral("error"));
    EXPECT_TRUE(taskNamed(job, QStringLiteral("export-quorvel-file"))
                    .value(QLatin1String("result"))
                    .isNull());
}

} // namespace
