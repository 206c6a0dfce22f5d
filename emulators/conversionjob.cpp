/*
 * Looks up a job's tasks and renders the job and its tasks as JSON. task() and taskNamed() scan
 * the list and return a pointer into it, or null when nothing matches. toJson() renders each task
 * through taskJson(), which turns the task's input name into the ids of the tasks carrying that
 * name.
 */
#include "conversionjob.h"

#include <QJsonArray>

namespace qv::emulators {

namespace {

QJsonValue textOrNull(const QString &text)
{
    // A task with no message or code shows null there rather than "".
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

} // namespace

ConversionTask *ConversionJob::task(const QString &taskId)
{
    for (ConversionTask &candidate : tasks) {
        if (candidate.id == taskId)
            return &candidate;
    }
    return nullptr;
}

ConversionTask *ConversionJob::taskNamed(const QString &name)
{
    for (ConversionTask &candidate : tasks) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

QJsonObject ConversionJob::taskJson(const ConversionTask &task) const
{
    // The input is kept as a name but answered as ids; an import, whose input is empty, gets an
    // empty list unless some task has an empty name.
    QJsonArray dependsOn;
    for (const ConversionTask &other : tasks) {
        if (other.name == task.input)
            dependsOn.append(other.id);
    }
    return QJsonObject{
        {QLatin1String("id"), task.id},
        {QLatin1String("name"), task.name},
        {QLatin1String("job_id"), id},
        {QLatin1String("operation"), task.operation},
        {QLatin1String("status"), task.status},
        {QLatin1String("message"), textOrNull(task.message)},
        {QLatin1String("code"), textOrNull(task.code)},
        {QLatin1String("depends_on_task_ids"), dependsOn},
        {QLatin1String("result"), task.result.isEmpty() ? QJsonValue() : QJsonValue(task.result)},
    };
}

QJsonObject ConversionJob::toJson() const
{
    QJsonArray taskList;
    for (const ConversionTask &task : tasks)
        taskList.append(taskJson(task));
    return QJsonObject{
        {QLatin1String("id"), id},
        {QLatin1String("tag"), QJsonValue()},
        {QLatin1String("status"), status},
        {QLatin1String("created_at"), createdAt.toUTC().toString(Qt::ISODate)},
        {QLatin1String("tasks"), taskList},
    };
}

} // namespace qv::emulators
