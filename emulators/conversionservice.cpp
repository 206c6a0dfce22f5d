#include "conversionservice.h"

#include "multipartform.h"
#include "pdftextextractor.h"
#include "randomtoken.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcConversionService, "quorvel.emulators.conversion")

namespace qv::emulators {

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString importUpload = QStringLiteral("import/upload");
const QString convert = QStringLiteral("convert");
const QString exportUrl = QStringLiteral("export/url");

struct Conversion
{
    std::optional<QByteArray> text;
    QString error;
};

QHttpServerResponse jsonAnswer(const QJsonObject &body, Status status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                               QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

QHttpServerResponse apiError(Status status, const QString &message, const QString &code)
{
    return jsonAnswer({{QLatin1String("message"), message}, {QLatin1String("code"), code}}, status);
}

QHttpServerResponse invalidData(const QString &field, const QString &problem)
{
    const QJsonObject body{
        {QLatin1String("message"), QStringLiteral("The given data was invalid.")},
        {QLatin1String("code"), QStringLiteral("INVALID_DATA")},
        {QLatin1String("errors"), QJsonObject{{field, QJsonArray{problem}}}},
    };
    return jsonAnswer(body, Status::UnprocessableEntity);
}

QHttpServerResponse notFound()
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
    return list.size() == 1 && list.first().isString() ? list.first().toString() : QString();
}

QString formText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString::number(value.toInteger());
}

} // namespace

ConversionService::ConversionService(ConversionServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QHttpServer>())
    , m_options(std::move(options))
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
    using Request = QHttpServerRequest;
    QHttpServer &server = *m_server;
    server.route(QStringLiteral("/v2/jobs"), Request::Method::Post,
                 [this](const Request &request) { return createJob(request); });
    server.route(
        QStringLiteral("/v2/jobs/<arg>"), Request::Method::Get,
        [this](const QString &id, const Request &request) { return showJob(id, request); });
    server.route(
        QStringLiteral("/v2/tasks/<arg>"), Request::Method::Get,
        [this](const QString &id, const Request &request) { return showTask(id, request); });
    server.route(QStringLiteral("/upload/<arg>"), Request::Method::Post,
                 [this](const QString &id, const Request &request) { return upload(id, request); });
    server.route(QStringLiteral("/download/<arg>"), Request::Method::Get,
                 [this](const QString &token) { return download(token); });
    server.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(
            QJsonDocument(QJsonObject{{QLatin1String("message"), QStringLiteral("Not found.")},
                                      {QLatin1String("code"), QStringLiteral("NOT_FOUND")}}),
            Status::NotFound);
    });
}

bool ConversionService::authorized(const QHttpServerRequest &request) const
{
    const QByteArray header = request.value(QByteArrayLiteral("Authorization"));
    return RandomToken::equalSecret(header, "Bearer " + m_options.apiKey);
}

QHttpServerResponse ConversionService::createJob(const QHttpServerRequest &request)
{
    if (!authorized(request)) {
        return apiError(Status::Unauthorized, QStringLiteral("Unauthenticated."),
                        QStringLiteral("UNAUTHENTICATED"));
    }
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    const QJsonObject tasks = document.object().value(QLatin1String("tasks")).toObject();
    if (!document.isObject() || tasks.isEmpty())
        return invalidData(QStringLiteral("tasks"), QStringLiteral("The tasks are required."));

    ConversionJob job;
    job.id = newId();
    job.createdAt = QDateTime::currentDateTimeUtc();
    for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
        const QString field = QStringLiteral("tasks.") + it.key();
        const QJsonObject definition = it.value().toObject();
        ConversionTask task;
        task.id = newId();
        task.name = it.key();
        task.operation = definition.value(QLatin1String("operation")).toString();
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
            if (definition.value(QLatin1String("output_format")).toString() !=
                    QLatin1String("txt") ||
                (!inputFormat.isUndefined() && inputFormat.toString() != QLatin1String("pdf"))) {
                return invalidData(field + QStringLiteral(".output_format"),
                                   QStringLiteral("Only pdf to txt conversions are offered."));
            }
        } else if (task.operation == importUpload) {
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
            return invalidData(field + QStringLiteral(".operation"),
                               QStringLiteral("The operation is not offered."));
        }
        job.tasks.append(task);
    }
    for (const ConversionTask &task : job.tasks)
        m_taskJobs.insert(task.id, job.id);
    m_jobs.insert(job.id, job);
    qCDebug(lcConversionService) << "job" << job.id << "created";
    return jsonAnswer({{QLatin1String("data"), job.toJson()}}, Status::Created);
}

QHttpServerResponse ConversionService::showJob(const QString &jobId,
                                               const QHttpServerRequest &request)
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

QHttpServerResponse ConversionService::showTask(const QString &taskId,
                                                const QHttpServerRequest &request)
{
    if (!authorized(request)) {
        return apiError(Status::Unauthorized, QStringLiteral("Unauthenticated."),
                        QStringLiteral("UNAUTHENTICATED"));
    }
    const auto job = m_jobs.find(m_taskJobs.value(taskId));
    if (job == m_jobs.end() || !job->task(taskId))
        return notFound();
    return jsonAnswer({{QLatin1String("data"), job->taskJson(*job->task(taskId))}}, Status::Ok);
}

QHttpServerResponse ConversionService::upload(const QString &taskId,
                                              const QHttpServerRequest &request)
{
    const auto job = m_jobs.find(m_taskJobs.value(taskId));
    ConversionTask *task = job == m_jobs.end() ? nullptr : job->task(taskId);
    if (!task || task->operation != importUpload)
        return notFound();
    if (task->status != QLatin1String("waiting")) {
        return apiError(Status::BadRequest, QStringLiteral("The task does not wait for a file."),
                        QStringLiteral("INVALID_TASK"));
    }
    const auto form =
        MultipartForm::parse(request.value(QByteArrayLiteral("Content-Type")), request.body());
    if (!form) {
        return apiError(Status::BadRequest, QStringLiteral("The body is no multipart form."),
                        QStringLiteral("INVALID_FORM"));
    }
    for (auto it = task->uploadParameters.constBegin(); it != task->uploadParameters.constEnd();
         ++it) {
        const MultipartForm::Part *part = form->find(it.key());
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
    task->fileName = QFileInfo(file->fileName).fileName();
    if (task->fileName.isEmpty())
        task->fileName = QStringLiteral("file.pdf");
    task->content = file->content;
    task->uploadParameters = {};
    task->result =
        QJsonObject{{QLatin1String("files"),
                     QJsonArray{QJsonObject{{QLatin1String("filename"), task->fileName}}}}};
    startConversions(*job, *task);
    updateJobStatus(*job);
    return jsonAnswer({{QLatin1String("data"), job->taskJson(*task)}}, Status::Created);
}

QHttpServerResponse ConversionService::download(const QString &token)
{
    const auto found = m_downloads.constFind(token);
    if (found == m_downloads.constEnd())
        return notFound();
    const auto job = m_jobs.find(found->jobId);
    const ConversionTask *task = job == m_jobs.end() ? nullptr : job->task(found->taskId);
    if (!task)
        return notFound();
    QHttpServerResponse response(QByteArrayLiteral("text/plain; charset=utf-8"), task->content);
    response.setHeader(QByteArrayLiteral("Content-Disposition"),
                       "attachment; filename=\"" + QUrl::toPercentEncoding(task->fileName) + '"');
    return response;
}

void ConversionService::startConversions(ConversionJob &job, const ConversionTask &finishedImport)
{
    for (ConversionTask &task : job.tasks) {
        if (task.operation != convert || task.input != finishedImport.name)
            continue;
        task.status = QStringLiteral("processing");
        auto *watcher = new QFutureWatcher<Conversion>(this);
        connect(watcher, &QFutureWatcherBase::finished, this,
                [this, watcher, jobId = job.id, taskId = task.id] {
                    const Conversion outcome = watcher->result();
                    watcher->deleteLater();
                    conversionDone(jobId, taskId, outcome.text);
                });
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
    if (!task)
        return;
    if (text) {
        const ConversionTask *source = job->taskNamed(task->input);
        task->status = QStringLiteral("finished");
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
    const ConversionTask converted = *task;
    for (ConversionTask &exporter : job->tasks) {
        if (exporter.operation != exportUrl || exporter.input != converted.name)
            continue;
        if (!text) {
            exporter.status = QStringLiteral("error");
            exporter.code = QStringLiteral("INPUT_TASK_FAILED");
            exporter.message = QStringLiteral("Input task has failed");
            continue;
        }
        const QString token = RandomToken::hex(24);
        m_downloads.insert(token, {job->id, exporter.id});
        QUrl url = baseUrl();
        url.setPath(QStringLiteral("/download/") + token);
        exporter.status = QStringLiteral("finished");
        exporter.fileName = converted.fileName;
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
    job.status = failed     ? QStringLiteral("failed")
                 : finished ? QStringLiteral("finished")
                 : waiting  ? QStringLiteral("waiting")
                            : QStringLiteral("processing");
    qCDebug(lcConversionService) << "job" << job.id << job.status;
    emit jobChanged(job.id, job.status);
}

} // namespace qv::emulators
