#pragma once

#include "conversionjob.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <http/httprequest.h>
#include <http/httpresponse.h>
#include <memory>

namespace qv::http {
class HttpListener;
class HttpRouter;
} // namespace qv::http

namespace qv::emulators {

struct ConversionServiceOptions
{
    /// Loopback port to listen on; 0 picks a free one.
    quint16 port = 0;
    /// The key every API request must carry as "Authorization: Bearer <key>". Never logged.
    QByteArray apiKey;
    /// The largest upload form taken; it streams to a temporary file, never into memory whole.
    qint64 maxUploadBytes = qint64(256) << 20;
};

/// The local stand-in for the document conversion service (REST API v2), on 127.0.0.1.
///
/// Offers jobs made of "import/upload", "convert" (pdf to txt) and "export/url" tasks:
/// POST /v2/jobs, GET /v2/jobs/<id>, GET /v2/tasks/<id> (401 without the key, 422 for a job it
/// cannot run), the upload form POST /upload/<task id> (201) and the export address
/// GET /download/<token>. Jobs live in memory; conversions run on a worker thread. An upload
/// form larger than maxUploadBytes is refused with 413.
class ConversionService : public QObject
{
    Q_OBJECT
public:
    explicit ConversionService(ConversionServiceOptions options, QObject *parent = nullptr);
    ~ConversionService() override;

    /// Starts listening. Returns false and sets error (when given) when the key is empty or the
    /// port cannot be bound.
    bool start(QString *error = nullptr);

    quint16 port() const { return m_port; }
    /// http://127.0.0.1:<port>, the address the API paths are appended to.
    QUrl baseUrl() const;

signals:
    /// A job's status or one of its tasks changed.
    void jobChanged(const QString &jobId, const QString &status);

private:
    struct Download
    {
        QString jobId;
        QString taskId;
    };

    void addRoutes();
    bool authorized(const http::HttpRequest &request) const;

    http::HttpResponse createJob(const http::HttpRequest &request);
    http::HttpResponse showJob(const QString &jobId, const http::HttpRequest &request);
    http::HttpResponse showTask(const QString &taskId, const http::HttpRequest &request);
    http::HttpResponse upload(const QString &taskId, const http::HttpRequest &request);
    http::HttpResponse download(const QString &token);

    void startConversions(ConversionJob &job, const ConversionTask &finishedImport);
    void conversionDone(const QString &jobId, const QString &taskId,
                        const std::optional<QByteArray> &text);
    void updateJobStatus(ConversionJob &job);

    ConversionServiceOptions m_options;
    std::unique_ptr<http::HttpRouter> m_router;
    std::unique_ptr<http::HttpListener> m_server;
    quint16 m_port = 0;
    QHash<QString, ConversionJob> m_jobs;
    /// task id -> job id
    QHash<QString, QString> m_taskJobs;
    QHash<QString, Download> m_downloads;
};

} // namespace qv::emulators
