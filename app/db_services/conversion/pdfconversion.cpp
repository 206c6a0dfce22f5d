/*
 * Runs one PDF-to-text conversion against the service's REST API. convertPdfToTxt copies the
 * installed Environment and fills its empty members with defaults. It then runs convert inside a
 * try that turns any exception into false. convert's steps run in order: check the id, read the
 * key, create the job, fetch the upload form, upload, poll, download and write. The helpers
 * member, text and list turn a missing or mistyped answer member into ConversionError.
 */
#include "pdfconversion.h"

#include "conversionerror.h"
#include "conversionhttp.h"
#include "orderedjson.h"

#include <QCoroTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <deployment/deploymentsettingsfile.h>
#include <localisation/assets.h>
#include <optional>

using qv::Value;
using qv::ValueMap;

namespace {

Q_LOGGING_CATEGORY(lcConversion, "quorvel.services.conversion", QtInfoMsg)

const QString importTaskName = QStringLiteral("import-quorvel-file");
const QString exportTaskName = QStringLiteral("export-quorvel-file");

PdfConversion::Environment &installedEnvironment()
{
    // Shared by every conversion. convertPdfToTxt copies it at the start, so a later
    // setEnvironment does not affect a conversion already running.
    static PdfConversion::Environment environment;
    return environment;
}

QUrl deploymentServiceUrl()
{
    QString error;
    // Loaded afresh at each call, so a changed settings file is picked up by the next conversion.
    const auto settings = qv::deployment::DeploymentSettingsFile::load(&error);
    if (!settings)
        throw ConversionError(
            QStringLiteral("The deployment settings cannot be read: %1").arg(error));
    return settings->conversionServiceUrl;
}

QCoro::Task<> timerWait(std::chrono::milliseconds interval)
{
    co_await QCoro::sleepFor(interval);
}

// The member path of a parsed answer; throws when a step is missing or not an object.
const Value &member(const Value &value, const QString &name)
{
    // A value that is not an object gives the same "lacks" error. The result refers into value, so
    // callers copy it when value is a temporary, as job and form do below.
    const Value *found = value.isMap() ? value.toMap().find(name) : nullptr;
    if (!found)
        throw ConversionError(QStringLiteral("The answer lacks \"%1\"").arg(name));
    return *found;
}

QString text(const Value &value, const QString &name)
{
    const Value &found = member(value, name);
    if (!found.isString())
        throw ConversionError(QStringLiteral("The answer's \"%1\" is not text").arg(name));
    return found.toString();
}

const qv::ValueList &list(const Value &value, const QString &name)
{
    const Value &found = member(value, name);
    if (!found.isList())
        throw ConversionError(QStringLiteral("The answer's \"%1\" is not a list").arg(name));
    return found.toList();
}

// The first task of the list whose "name" is name.
std::optional<Value> taskNamed(const qv::ValueList &tasks, const QString &name)
{
    for (const Value &task : tasks) {
        // Entries that are not objects, or whose name is not text, are skipped; when names repeat,
        // the first match wins.
        const Value taskName = task.isMap() ? task.toMap().value(QStringLiteral("name")) : Value();
        if (taskName.isString() && taskName.toString() == name)
            return task;
    }
    return std::nullopt;
}

// A form field's value as the text it is sent as.
QString fieldText(const Value &value)
{
    switch (value.type()) {
    case Value::Type::String:
        return value.toString();
    case Value::Type::Int:
        return QString::number(value.toInt());
    case Value::Type::Double:
        // Seventeen significant digits keep any double exact: 0.1 is sent as "0.10000000000000001"
        // and 1.5 as "1.5". Lists and maps have no text form and throw.
        return QString::number(value.toDouble(), 'g', 17);
    case Value::Type::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Type::Null:
        return QStringLiteral("null");
    default:
        throw ConversionError(
            QStringLiteral("An upload form field holds a %1").arg(value.typeName()));
    }
}

QByteArray readKey()
{
    const QString path = Assets::path(QStringLiteral("assets/json/cloudconvert.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConversionError(
            QStringLiteral("The conversion key asset %1 cannot be read").arg(path));
    const Value settings = OrderedJson::parse(file.readAll());
    // The key is read at every conversion; a missing asset, non-JSON content or a member that is
    // not text all throw.
    const QString key = text(settings, QStringLiteral("cloudconvert_api_key"));
    return key.toUtf8();
}

QUrl underBase(QUrl base, const QString &path)
{
    // The base may be given with or without a closing slash.
    QString basePath = base.path();
    // Closing slashes are stripped before appending, so a base path of "/api/" or "/api" both give
    // "/api/v2/jobs". The host and query of the base are kept.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

QCoro::Task<bool> convert(PdfConversion::Environment environment, QString pdfFile,
                          QString outputPrefix, QString documentId)
{
    // The id becomes a file name inside outputPrefix: "a/b" could leave that folder, and "" would
    // give just ".txt".
    if (documentId.isEmpty() || documentId.contains(QLatin1Char('/')) ||
        documentId.contains(QLatin1Char('\\')))
        throw ConversionError(QStringLiteral("The document id is not a file name"));
    const QByteArray key = readKey();
    const QUrl base = environment.serviceUrl();
    const ConversionHttp::Headers keyHeader{{QByteArrayLiteral("Authorization"), "Bearer " + key}};
    ConversionHttp::Headers jobHeaders = keyHeader;
    jobHeaders.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});

    const ConversionAnswer created = co_await ConversionHttp::post(
        underBase(base, QStringLiteral("/v2/jobs")), jobHeaders, PdfConversion::jobBody());
    // Any status other than 201 ends the conversion with false, without parsing the body.
    if (created.status != 201) {
        qCDebug(lcConversion) << "the service refused the job with status" << created.status;
        co_return false;
    }
    // Copied out of the parsed answer, which is a temporary that dies at the end of this
    // statement. The answer must hold data.id and a data.tasks list containing the import task.
    const Value job = member(OrderedJson::parse(created.body), QStringLiteral("data"));
    const QString jobId = text(job, QStringLiteral("id"));
    const std::optional<Value> importTask =
        taskNamed(list(job, QStringLiteral("tasks")), importTaskName);
    if (!importTask)
        throw ConversionError(QStringLiteral("The job has no task \"%1\"").arg(importTaskName));
    const QString importTaskId = text(*importTask, QStringLiteral("id"));

    const ConversionAnswer shownTask = co_await ConversionHttp::get(
        underBase(base, QStringLiteral("/v2/tasks/") + importTaskId), keyHeader);
    // Whatever its status, the body must hold data.result.form, or the conversion throws.
    const Value form =
        member(member(member(OrderedJson::parse(shownTask.body), QStringLiteral("data")),
                      QStringLiteral("result")),
               QStringLiteral("form"));
    // In strict mode a malformed address gives an invalid QUrl, which postForm's requestFor then
    // rejects.
    const QUrl uploadUrl(text(form, QStringLiteral("url")), QUrl::StrictMode);
    const Value &parameters = member(form, QStringLiteral("parameters"));
    if (!parameters.isMap())
        throw ConversionError(QStringLiteral("The upload form's parameters are not an object"));
    ConversionHttp::FormFields fields;
    // Fields are sent in the order the parameters object lists them, an order OrderedJson
    // preserved.
    for (const auto &[name, value] : parameters.toMap())
        fields.append({name, fieldText(value)});

    const ConversionAnswer uploaded =
        co_await ConversionHttp::postForm(uploadUrl, std::move(fields), pdfFile);
    if (uploaded.status != 201) {
        qCDebug(lcConversion) << "the upload was refused with status" << uploaded.status;
        co_return false;
    }

    std::optional<QUrl> download;
    // At most pollLimit (60) polls, with pollInterval (3000 ms) waited after each one, so about
    // 180 s of waiting before giving up. A finished job whose export result is still null is
    // polled again.
    for (int poll = 0; poll < PdfConversion::pollLimit && !download; ++poll) {
        const ConversionAnswer shownJob = co_await ConversionHttp::get(
            underBase(base, QStringLiteral("/v2/jobs/") + jobId), keyHeader);
        const Value polled = member(OrderedJson::parse(shownJob.body), QStringLiteral("data"));
        const QString status = text(polled, QStringLiteral("status"));
        if (status == QLatin1String("failed")) {
            qCDebug(lcConversion) << "the conversion job failed";
            co_return false;
        }
        if (status == QLatin1String("finished")) {
            const std::optional<Value> exportTask =
                taskNamed(list(polled, QStringLiteral("tasks")), exportTaskName);
            // taskNamed only returns objects, so toMap applies. A missing export task leaves
            // result null, and polling continues.
            const Value *result =
                exportTask ? exportTask->toMap().find(QStringLiteral("result")) : nullptr;
            if (result && !result->isNull()) {
                const qv::ValueList &files = list(*result, QStringLiteral("files"));
                if (files.isEmpty())
                    throw ConversionError(QStringLiteral("The export result holds no file"));
                download = QUrl(text(files.first(), QStringLiteral("url")), QUrl::StrictMode);
                break;
            }
        }
        co_await environment.wait(PdfConversion::pollInterval);
    }
    if (!download) {
        qCDebug(lcConversion) << "the conversion job did not finish in time";
        co_return false;
    }

    // The export address needs no key. A named argument: GCC 12 destroys braced temporaries of
    // a co_await expression twice.
    const ConversionHttp::Headers noHeaders;
    const ConversionAnswer downloaded = co_await ConversionHttp::get(*download, noHeaders);
    // Written aside and renamed into place, so a failed write leaves no partial text behind.
    // The text of a decrypted document, private to the owner like the document itself.
    QSaveFile output(outputPrefix + documentId + QStringLiteral(".txt"));
    // The chain stops at the first failing step. Without commit the save file discards its
    // temporary, leaving the target as it was.
    if (!output.open(QIODevice::WriteOnly) ||
        !output.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                               QFile::WriteUser) ||
        output.write(downloaded.body) != downloaded.body.size() || !output.commit()) {
        throw ConversionError(QStringLiteral("The text file %1 cannot be written: %2")
                                  .arg(output.fileName(), output.errorString()));
    }
    co_return true;
}

} // namespace

void PdfConversion::setEnvironment(Environment environment)
{
    installedEnvironment() = std::move(environment);
}

QByteArray PdfConversion::jobBody()
{
    // convert-quorvel-file reads from the import task and the export task reads from convert, so
    // the service chains upload, conversion and export.
    return QByteArrayLiteral(
        R"({"tasks":{"import-quorvel-file":{"operation":"import/upload"},)"
        R"("convert-quorvel-file":{"operation":"convert","input":["import-quorvel-file"],)"
        R"("output_format":"txt"},)"
        R"("export-quorvel-file":{"operation":"export/url","input":["convert-quorvel-file"]}}})");
}

QCoro::Task<bool> PdfConversion::convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                                 QString documentId)
{
    // Copied, so the defaults filled in below never reach the installed environment.
    Environment environment = installedEnvironment();
    if (!environment.serviceUrl)
        environment.serviceUrl = &deploymentServiceUrl;
    if (!environment.wait)
        environment.wait = &timerWait;
    try {
        // An exception from any step of convert surfaces at this co_await and is caught below.
        co_return co_await convert(std::move(environment), std::move(pdfFile),
                                   std::move(outputPrefix), std::move(documentId));
    } catch (const ConversionError &error) {
        qCDebug(lcConversion).noquote() << "conversion failed:" << error.message();
    } catch (const std::exception &error) {
        qCDebug(lcConversion) << "conversion failed:" << error.what();
    }
    co_return false;
}
