/*
 * Serves a local HTTP API for PDF-to-text conversion jobs on 127.0.0.1. A job is created from
 * named tasks; an import task takes its file through a multipart upload form, each convert task
 * reading that import extracts text on a worker thread, and each export task reading a finished
 * conversion gets a random download URL. m_jobs holds jobs by id, m_taskJobs maps each task id to
 * its job id and m_downloads maps tokens to an export task. The job and task routes need the
 * bearer API key, while upload rests on the task id and form parameters, and download on the
 * token. Each upload and each finished conversion ends in updateJobStatus, which emits jobChanged.
 */
#include "conversionservice.h"

#include "multipartform.h"
#include "pdftextextractor.h"
#include "randomtoken.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <http/httplistener.h>
#include <http/httprouter.h>

Q_LOGGING_CATEGORY(lcConversionService, "quorvel.emulators.conversion")

namespace qv::emulators {

namespace {

using http::HttpRequest;
using http::HttpResponse;
using Status = http::HttpStatus;

const QString importUpload = QStringLiteral("import/upload");
const QString convert = QStringLiteral("convert");
const QString exportUrl = QStringLiteral("export/url");

// The outcome of one extraction, carried from the worker thread back through a QFutureWatcher.
struct Conversion
{
    std::optional<QByteArray> text;
    QString error;
};

HttpResponse jsonAnswer(const QJsonObject &body, Status status)
{
    return HttpResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                        QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

HttpResponse apiError(Status status, const QString &message, const QString &code)
{
    return jsonAnswer({{QLatin1String("message"), message}, {QLatin1String("code"), code}}, status);
}

// The field is a dotted path, so a bad input answers 422 with a body such as {"errors":
// {"tasks.b.input": ["..."]}}.
HttpResponse invalidData(const QString &field, const QString &problem)
{
    const QJsonObject body{
        {QLatin1String("message"), QStringLiteral("The given data was invalid.")},
        {QLatin1String("code"), QStringLiteral("INVALID_DATA")},
        {QLatin1String("errors"), QJsonObject{{field, QJsonArray{problem}}}},
    };
    return jsonAnswer(body, Status::UnprocessableEntity);
}

HttpResponse notFound()
{
    return apiError(Status::NotFound, QStringLiteral("Not found."), QStringLiteral("NOT_FOUND"));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The one task name a convert or export task takes its file from: a text or a list of one.
QString singleInput(const QJsonValue &input)
{
    if (input.isString())
        return input.toString();
    const QJsonArray list = input.toArray();
    // A list of two names, or of one non-text, gives an empty name, which createJob refuses.
    return list.size() == 1 && list.first().isString() ? list.first().toString() : QString();
}

QString formText(const QJsonValue &value)
{
    // The expiry is stored as a JSON integer, so it is compared as its decimal text, e.g. 86400 as
    // "86400".
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

http::HttpLimits listenerLimits(const ConversionServiceOptions &options)
{
    http::HttpLimits limits;
    // Only the upload size comes from the options; the other limits keep their HttpLimits
    // defaults.
    limits.maxUploadBytes = options.maxUploadBytes;
    return limits;
}

bool isUploadForm(const HttpRequest &head)
{
    // Tested by the listener on the request head, before routing; upload() expects these bodies in
    // request.bodyFile rather than in request.body.
    return head.method == "POST" && head.rawPath.startsWith("/upload/");
}

} // namespace

ConversionService::ConversionService(ConversionServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_router(std::make_unique<http::HttpRouter>())
    , m_server(std::make_unique<http::HttpListener>(listenerLimits(m_options)))
{
    addRoutes();
}

ConversionService::~ConversionService() = default;

bool ConversionService::start(QString *error)
{
    if (m_options.apiKey.isEmpty()) {
        if (error)
            *error = QStringLiteral("The conversion service needs an API key.");
        return false;
    }
    // m_port stays 0 until a listen succeeds, and baseUrl() builds every form and download URL
    // from it.
    m_port = m_server->listen(QHostAddress::LocalHost, m_options.port);
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("Cannot listen on 127.0.0.1 port %1.").arg(m_options.port);
        return false;
    }
    qCInfo(lcConversionService) << "conversion service on" << baseUrl().toString();
    return true;
}

QUrl ConversionService::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

void ConversionService::addRoutes()
{
    using Arguments = QStringList;
    // Each <arg> segment becomes one entry of the arguments, so [0] is the job id, task id or
    // token.
    http::HttpRouter &router = *m_router;
    router.add(
        "POST", QStringLiteral("/v2/jobs"),
        [this](const HttpRequest &request, const Arguments &) { return createJob(request); });
    router.add("GET", QStringLiteral("/v2/jobs/<arg>"),
               [this](const HttpRequest &request, const Arguments &id) {
                   return showJob(id[0], request);
               });
    router.add("GET", QStringLiteral("/v2/tasks/<arg>"),
               [this](const HttpRequest &request, const Arguments &id) {
                   return showTask(id[0], request);
               });
    router.add(
        "POST", QStringLiteral("/upload/<arg>"),
        [this](const HttpRequest &request, const Arguments &id) { return upload(id[0], request); });
    router.add("GET", QStringLiteral("/download/<arg>"),
               [this](const HttpRequest &, const Arguments &token) { return download(token[0]); });
    router.setFallback([](const HttpRequest &) { return notFound(); });
    m_server->setUploadRule(isUploadForm);
    m_server->setHandler([this](const HttpRequest &request) { return m_router->route(request); });
}

bool ConversionService::authorized(const HttpRequest &request) const
{
    const QByteArray header = request.header("authorization");
    // With an empty key this would accept the bare header "Bearer ", which is why start() refuses
    // to listen without one.
    return RandomToken::equalSecret(header, "Bearer " + m_options.apiKey);
}

HttpResponse ConversionService::createJob(const HttpRequest &request)
{
    if (!authorized(request)) {
        return apiError(Status::Unauthorized, QStringLiteral("Unauthenticated."),
                        QStringLiteral("UNAUTHENTICATED"));
    }
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject tasks = document.object().value(QLatin1String("tasks")).toObject();
    // A body that is not JSON parses to an empty object, so it gets this 422 rather than a parse
    // error; the isObject() check also refuses a top-level array.
    if (!document.isObject() || tasks.isEmpty())
        return invalidData(QStringLiteral("tasks"), QStringLiteral("The tasks are required."));

    ConversionJob job;
    job.id = newId();
    job.createdAt = QDateTime::currentDateTimeUtc();
    // QJsonObject keeps its keys sorted, so job.tasks follow the task names alphabetically, not
    // the order of the request.
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
        const QString field = QStringLiteral("tasks.") + it.key();
        const QJsonObject definition = it.value().toObject();
        ConversionTask task;
        task.id = newId();
        task.name = it.key();
        task.operation = definition.value(QLatin1String("operation")).toString();
        // Inputs are checked against the request's own definitions, so a task may name one listed
        // after it; a convert must read an import/upload task and an export/url must read a
        // convert task.
        if (task.operation == convert || task.operation == exportUrl) {
            task.input = singleInput(definition.value(QLatin1String("input")));
            const QJsonValue source = tasks.value(task.input);
            const QString wanted = task.operation == convert ? importUpload : convert;
            if (task.input.isEmpty() ||
                source.toObject().value(QLatin1String("operation")).toString() != wanted) {
                return invalidData(
                    field + QStringLiteral(".input"),
                    QStringLiteral("The input must name one %1 task of this job.").arg(wanted));
            }
        }
        if (task.operation == convert) {
            const QJsonValue inputFormat = definition.value(QLatin1String("input_format"));
            // output_format must be "txt"; input_format may be left out but, when given, must be
            // "pdf".
            if (definition.value(QLatin1String("output_format")).toString() !=
                    QLatin1String("txt") ||
                (!inputFormat.isUndefined() && inputFormat.toString() != QLatin1String("pdf"))) {
                return invalidData(field + QStringLiteral(".output_format"),
                                   QStringLiteral("Only pdf to txt conversions are offered."));
            }
        } else if (task.operation == importUpload) {
            // Both values must come back unchanged as form fields on upload; the signature differs
            // for each import task.
            task.uploadParameters = QJsonObject{
                {QLatin1String("expires"),
                 QDateTime::currentDateTimeUtc().addDays(1).toSecsSinceEpoch()},
                {QLatin1String("signature"), RandomToken::hex(20)},
            };
            QUrl form = baseUrl();
            form.setPath(QStringLiteral("/upload/") + task.id);
            task.result =
                QJsonObject{{QLatin1String("form"),
                             QJsonObject{{QLatin1String("url"), form.toString()},
                                         {QLatin1String("parameters"), task.uploadParameters}}}};
        } else if (task.operation != exportUrl) {
            // One bad task refuses the whole request.
            return invalidData(field + QStringLiteral(".operation"),
                               QStringLiteral("The operation is not offered."));
        }
        job.tasks.append(task);
    }
    // Nothing is stored until every task has passed, so a refused request leaves no partial job
    // behind.
    for (const ConversionTask &task : job.tasks)
        m_taskJobs.insert(task.id, job.id);
    m_jobs.insert(job.id, job);
    qCDebug(lcConversionService) << "job" << job.id << "created";
    return jsonAnswer({{QLatin1String("data"), job.toJson()}}, Status::Created);
}

HttpResponse ConversionService::showJob(const QString &jobId, const HttpRequest &request)
{
    if (!authorized(request)) {
        return apiError(Status::Unauthorized, QStringLiteral("Unauthenticated."),
                        QStringLiteral("UNAUTHENTICATED"));
    }
    const auto job = m_jobs.constFind(jobId);
    if (job == m_jobs.constEnd())
        return notFound();
    return jsonAnswer({{QLatin1String("data"), job->toJson()}}, Status::Ok);
}

HttpResponse ConversionService::showTask(const QString &taskId, const HttpRequest &request)
{
    if (!authorized(request)) {
        return apiError(Status::Unauthorized, QStringLiteral("Unauthenticated."),
                        QStringLiteral("UNAUTHENTICATED"));
    }
    // An unknown task id yields an empty job id, which no job has, since ids come from newId().
    const auto job = m_jobs.find(m_taskJobs.value(taskId));
    if (job == m_jobs.end() || !job->task(taskId))
        return notFound();
    return jsonAnswer({{QLatin1String("data"), job->taskJson(*job->task(taskId))}}, Status::Ok);
}

HttpResponse ConversionService::upload(const QString &taskId, const HttpRequest &request)
{
    const auto job = m_jobs.find(m_taskJobs.value(taskId));
    ConversionTask *task = job == m_jobs.end() ? nullptr : job->task(taskId);
    if (!task || task->operation != importUpload)
        return notFound();
    // A second upload to the same task is refused, because a finished import no longer waits.
    if (task->status != QLatin1String("waiting")) {
        return apiError(Status::BadRequest, QStringLiteral("The task does not wait for a file."),
                        QStringLiteral("INVALID_TASK"));
    }
    // The form was streamed to a file; mapped, it is read in place, and only the file's part is
    // copied out.
    QFile formFile(request.bodyFile);
    uchar *mapped = nullptr;
    // With an empty body or a failed open or map, body stays empty and is handed to the parser as
    // such.
    if (request.bodySize > 0 && formFile.open(QIODevice::ReadOnly))
        mapped = formFile.map(0, request.bodySize);
    const QByteArray body = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                                             qsizetype(request.bodySize))
                                   : QByteArray();
    const auto form = MultipartForm::parse(request.header("content-type"), body);
    if (!form) {
        return apiError(Status::BadRequest, QStringLiteral("The body is no multipart form."),
                        QStringLiteral("INVALID_FORM"));
    }
    for (auto it = task->uploadParameters.constBegin(); it != task->uploadParameters.constEnd();
         ++it) {
        const MultipartForm::Part *part = form->find(it.key());
        // Each stored parameter must come back as a field with the same bytes; a missing field or
        // a different value gives 403.
        if (!part || !RandomToken::equalSecret(part->content, formText(it.value()).toUtf8())) {
            return apiError(Status::Forbidden, QStringLiteral("The upload form is not valid."),
                            QStringLiteral("FORBIDDEN"));
        }
    }
    const MultipartForm::Part *file = form->find(QStringLiteral("file"));
    if (!file) {
        return apiError(Status::UnprocessableEntity, QStringLiteral("The file is missing."),
                        QStringLiteral("INVALID_FORM"));
    }
    task->status = QStringLiteral("finished");
    // Only the last path component of the sent name is kept, e.g. "dir/a.pdf" becomes "a.pdf".
    task->fileName = QFileInfo(file->fileName).fileName();
    if (task->fileName.isEmpty())
        task->fileName = QStringLiteral("file.pdf");
    // A copy of its own: the form's bytes are unmapped when this returns.
    task->content = QByteArray(file->content.constData(), file->content.size());
    task->uploadParameters = {};
    task->result =
        QJsonObject{{QLatin1String("files"),
                     QJsonArray{QJsonObject{{QLatin1String("filename"), task->fileName}}}}};
    // Converts are switched to processing first, so the job status below is computed from them.
    // After an upload with one convert and one export, no import waits and nothing has failed or
    // all finished, so the job reads "processing".
    startConversions(*job, *task);
    updateJobStatus(*job);
    return jsonAnswer({{QLatin1String("data"), job->taskJson(*task)}}, Status::Created);
}

HttpResponse ConversionService::download(const QString &token)
{
    const auto found = m_downloads.constFind(token);
    if (found == m_downloads.constEnd())
        return notFound();
    // Only the token is checked; a job or task removed since answers 404.
    const auto job = m_jobs.find(found->jobId);
    const ConversionTask *task = job == m_jobs.end() ? nullptr : job->task(found->taskId);
    if (!task)
        return notFound();
    HttpResponse response(QByteArrayLiteral("text/plain; charset=utf-8"), task->content);
    response.setHeader(QByteArrayLiteral("Content-Disposition"),
                       "attachment; filename=\"" + QUrl::toPercentEncoding(task->fileName) + '"');
    return response;
}

void ConversionService::startConversions(ConversionJob &job, const ConversionTask &finishedImport)
{
    for (ConversionTask &task : job.tasks) {
        // Only convert tasks reading this import start; several may read it, and each gets its own
        // watcher and worker.
        if (task.operation != convert || task.input != finishedImport.name)
            continue;
        task.status = QStringLiteral("processing");
        auto *watcher = new QFutureWatcher<Conversion>(this);
        connect(watcher, &QFutureWatcherBase::finished, this,
                [this, watcher, jobId = job.id, taskId = task.id] {
                    const Conversion outcome = watcher->result();
                    // deleteLater, as the watcher is still inside its own finished signal.
                    watcher->deleteLater();
                    conversionDone(jobId, taskId, outcome.text);
                });
        // The PDF bytes are captured by value, so the worker reads no job state.
        watcher->setFuture(QtConcurrent::run([pdf = finishedImport.content] {
            Conversion outcome;
            outcome.text = PdfTextExtractor::extract(pdf, &outcome.error);
            return outcome;
        }));
    }
}

void ConversionService::conversionDone(const QString &jobId, const QString &taskId,
                                       const std::optional<QByteArray> &text)
{
    const auto job = m_jobs.find(jobId);
    ConversionTask *task = job == m_jobs.end() ? nullptr : job->task(taskId);
    // A result whose job or task has gone is dropped.
    if (!task)
        return;
    if (text) {
        const ConversionTask *source = job->taskNamed(task->input);
        task->status = QStringLiteral("finished");
        // The name follows the import's file: "report.v2.pdf" gives "report.v2.txt", and a missing
        // source gives ".txt".
        task->fileName = QFileInfo(source ? source->fileName : QString()).completeBaseName() +
                         QStringLiteral(".txt");
        task->content = *text;
        task->result =
            QJsonObject{{QLatin1String("files"),
                         QJsonArray{QJsonObject{{QLatin1String("filename"), task->fileName}}}}};
    } else {
        task->status = QStringLiteral("error");
        task->code = QStringLiteral("CONVERSION_FAILED");
        task->message = QStringLiteral("The file could not be read as a PDF document.");
    }
    // A copy, so the loop below reads the converted task's values while it writes other elements
    // of the same list.
    const ConversionTask converted = *task;
    for (ConversionTask &exporter : job->tasks) {
        if (exporter.operation != exportUrl || exporter.input != converted.name)
            continue;
        // Each export of a failed conversion fails too, so the job ends as failed instead of
        // staying in processing.
        if (!text) {
            exporter.status = QStringLiteral("error");
            exporter.code = QStringLiteral("INPUT_TASK_FAILED");
            exporter.message = QStringLiteral("Input task has failed");
            continue;
        }
        const QString token = RandomToken::hex(24);
        // Each export gets a token of its own, and only that token opens its download.
        m_downloads.insert(token, {job->id, exporter.id});
        QUrl url = baseUrl();
        url.setPath(QStringLiteral("/download/") + token);
        exporter.status = QStringLiteral("finished");
        exporter.fileName = converted.fileName;
        // The export holds its own copy of the text, which download() serves.
        exporter.content = converted.content;
        exporter.result = QJsonObject{
            {QLatin1String("files"),
             QJsonArray{QJsonObject{{QLatin1String("filename"), exporter.fileName},
                                    {QLatin1String("size"), qint64(exporter.content.size())},
                                    {QLatin1String("url"), url.toString()}}}}};
    }
    updateJobStatus(*job);
}

void ConversionService::updateJobStatus(ConversionJob &job)
{
    bool waiting = false;
    bool finished = true;
    bool failed = false;
    for (const ConversionTask &task : job.tasks) {
        failed = failed || task.status == QLatin1String("error");
        finished = finished && task.status == QLatin1String("finished");
        waiting =
            waiting || (task.operation == importUpload && task.status == QLatin1String("waiting"));
    }
    // An error outranks everything, then all finished, then an import still waiting for its file;
    // otherwise processing. E.g. import finished, convert error and export error give "failed".
    job.status = failed     ? QStringLiteral("failed")
                 : finished ? QStringLiteral("finished")
                 : waiting  ? QStringLiteral("waiting")
                            : QStringLiteral("processing");
    qCDebug(lcConversionService) << "job" << job.id << job.status;
    // Emitted on each update, even when the status is unchanged.
    emit jobChanged(job.id, job.status);
}

} // namespace qv::emulators
