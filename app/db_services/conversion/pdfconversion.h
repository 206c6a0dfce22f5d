#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

/// Turns a local PDF file into a text file through the document conversion service (REST API
/// version 2): a job of three tasks (upload, convert to txt, export as a download address), the
/// upload through the form the service hands out, polling until the job has finished, and the
/// download of the text.
///
/// The service key is read at each call from the member "cloudconvert_api_key" of the asset
/// "assets/json/cloudconvert.json" in the module's asset folder (see Assets) and sent only in the
/// "Authorization" header of the requests to the service's API; it is never logged. Nothing is
/// reported to the crash reporter: any failure simply gives false, and a job left at the service
/// stays there.
class PdfConversion
{
public:
    static constexpr int pollLimit = 60;
    static constexpr std::chrono::milliseconds pollInterval{3000};

    /// What a conversion depends on besides its arguments. An empty member stands for its
    /// default: the service address of the deployment settings file, read at each call, and a
    /// timer wait.
    struct Environment
    {
        std::function<QUrl()> serviceUrl;
        std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    };

    /// Replaces the environment of the conversions that start from now on.
    static void setEnvironment(Environment environment);

    /// Converts pdfFile and writes the text to outputPrefix + documentId + ".txt", creating or
    /// replacing it (the prefix is usually a folder path ending in the path separator). True
    /// once the file has been written; false when the key asset is missing, the service refuses
    /// the job (status other than 201) or the upload (other than 201), the job fails or does not
    /// finish within pollLimit polls, or any request, answer or file step fails. A document id
    /// holding a path separator is refused before any request.
    static QCoro::Task<bool> convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                             QString documentId);

    /// The job's JSON text, compact, members in the order the service documents them.
    static QByteArray jobBody();
};
