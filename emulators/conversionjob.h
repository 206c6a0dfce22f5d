#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace qv::emulators {

/// One task of a conversion job.
struct ConversionTask
{
    QString id;
    QString name;
    /// "import/upload", "convert" or "export/url".
    QString operation;
    /// "waiting", "processing", "finished" or "error".
    QString status = QStringLiteral("waiting");
    /// The name of the task whose file this one takes (empty for an import).
    QString input;
    QString message;
    QString code;
    /// What the task shows as its "result" (null while empty).
    QJsonObject result;

    /// The file the task holds once finished: the upload, or the converted text.
    QString fileName;
    QByteArray content;
    /// Import: the texts the upload form must carry back.
    QJsonObject uploadParameters;
};

/// A conversion job: its tasks in the order they were given.
struct ConversionJob
{
    QString id;
    /// "waiting" (for the upload), "processing", "finished" or "failed".
    QString status = QStringLiteral("waiting");
    QDateTime createdAt;
    QList<ConversionTask> tasks;

    ConversionTask *task(const QString &taskId);
    ConversionTask *taskNamed(const QString &name);

    QJsonObject taskJson(const ConversionTask &task) const;
    QJsonObject toJson() const;
};

} // namespace qv::emulators
