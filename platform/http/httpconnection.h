#pragma once

#include "httprequest.h"
#include "httpresponse.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QTcpSocket;
class QTemporaryFile;

namespace qv::http {

class HttpListener;

/// One client connection of an HttpListener: reads its requests within the listener's limits,
/// one after another, and writes each answer before reading the next. Owned by the listener,
/// which it tells when the connection has closed.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    /// Takes socket over.
    HttpConnection(QTcpSocket *socket, HttpListener *listener);
    ~HttpConnection() override;

private:
    enum class Stage
    {
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Closing,
    };

    void readAvailable();
    bool advance();
    bool readHead();
    bool parseHead(const QByteArray &head);
    bool startBody();
    bool readBody();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkEnd();
    bool readTrailers();
    bool takeBody(QByteArrayView bytes);
    void dispatch();
    void refuse(HttpStatus status, const QByteArray &reason);
    void write(const HttpResponse &response, bool withBody, bool close);
    void closeWhenWritten();
    void idleTimeout();
    void finish();
    bool isMidRequest() const;
    qint64 bodyLimit() const;

    QTcpSocket *m_socket;
    HttpListener *m_listener;
    QTimer m_idle;
    Stage m_stage = Stage::Head;
    QByteArray m_buffer;
    HttpRequest m_request;
    bool m_http10 = false;
    bool m_close = false;
    bool m_upload = false;
    qint64 m_bodyLeft = 0;
    std::unique_ptr<QTemporaryFile> m_bodyFile;
    bool m_finished = false;
};

} // namespace qv::http
