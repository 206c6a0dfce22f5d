/*
 * Reads HTTP/1.x requests from one socket as a stage machine and answers each through the
 * listener. Each read drains the socket chunk by chunk into m_buffer, and advance() runs the
 * reader for m_stage: the head, a counted body, or the chunk size, data, end and trailer steps. A
 * complete request goes to dispatch(), which fetches the answer and resets for the next request.
 * Malformed or oversize input goes to refuse(). Both end in closeWhenWritten() when the connection
 * must close, and finish() reports the close to the listener once.
 */
#include "httpconnection.h"

#include "httplistener.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <cctype>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace qv::http {

namespace {

// What the socket buffers for the connection before it takes it: a flooding client waits in
// the system's buffers, not in this process.
constexpr qint64 readChunk = 64 * 1024;
// This is the longest chunk size line waited for, extensions included. A longer line, or that many
// bytes with no line end, is refused.
constexpr qsizetype maxChunkLine = 1024;

// These are the token characters of HTTP: letters, digits and the listed punctuation. Space, colon
// and other separators are not among them.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Control characters other than tab, which header values may hold.
bool hasControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; });
}

bool isHexDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Splits text at each CRLF. Text with no CRLF gives one line, so the result is never empty, and
// text ending in CRLF gives a trailing empty line.
QList<QByteArrayView> crlfLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QByteArrayView("\r\n"), from);
        if (end < 0) {
            lines.append(text.sliced(from));
            return lines;
        }
        lines.append(text.sliced(from, end - from));
        from = end + 2;
    }
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpListener *listener)
    : QObject(listener)
    , m_socket(socket)
    , m_listener(listener)
{
    // The socket becomes a child, so it is deleted with the connection. The connection itself is a
    // child of the listener.
    socket->setParent(this);
    socket->setReadBufferSize(readChunk);
    m_idle.setSingleShot(true);
    m_idle.setInterval(listener->limits().idleTimeout);
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::idleTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    // Progress in writing counts as activity. In Closing, each completed write re-checks whether
    // everything is out, so the close can go ahead.
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_stage == Stage::Closing) {
            closeWhenWritten();
        } else {
            m_idle.start();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    m_idle.start();
    // The client may have sent its request, or gone, before the connection was handed over.
    QTimer::singleShot(0, this, [this] {
        readAvailable();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
}

HttpConnection::~HttpConnection()
{
    // The socket's signals are cut first. As a child, the socket is destroyed after this body, and
    // its signals must not reach slots of a connection already being destroyed.
    disconnect(m_socket, nullptr, this, nullptr);
}

void HttpConnection::readAvailable()
{
    // Signals queued before the connection finished may still arrive; they do nothing.
    if (m_finished)
        return;
    if (m_stage != Stage::Closing)
        m_idle.start();
    for (;;) {
        // Reads at most one chunk at a time and lets the stages consume it before reading more, so
        // unparsed input stays within a stage's limit plus one chunk.
        const QByteArray chunk = m_socket->read(readChunk);
        if (chunk.isEmpty())
            return;
        // Once the answer that closes the connection is out, whatever else arrives is dropped.
        if (m_stage == Stage::Closing)
            continue;
        m_buffer.append(chunk);
        // Runs the stage readers until one needs more bytes or the connection starts closing, so
        // several pipelined requests in one chunk are all served here.
        while (m_stage != Stage::Closing && advance()) {
        }
    }
}

bool HttpConnection::advance()
{
    switch (m_stage) {
    case Stage::Head:
        return readHead();
    case Stage::Body:
        return readBody();
    case Stage::ChunkSize:
        return readChunkSize();
    case Stage::ChunkData:
        return readChunkData();
    case Stage::ChunkEnd:
        return readChunkEnd();
    case Stage::Trailers:
        return readTrailers();
    case Stage::Closing:
        break;
    }
    return false;
}

bool HttpConnection::readHead()
{
    // Empty lines before a request line are allowed.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    // The head limit includes the closing blank line. With 16384, a CRLFCRLF starting at 16380
    // passes (16380 + 4), one at 16381 is refused, and 16385 buffered bytes without one are
    // refused too.
    const qsizetype maxHead = m_listener->limits().maxHeaderBytes;
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if ((end < 0 && m_buffer.size() > maxHead) || end + 4 > maxHead) {
        refuse(HttpStatus::RequestHeaderFieldsTooLarge, "The request head is too large.");
        return false;
    }
    if (end < 0)
        return false;
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    // A failed parse has already refused, so the body step is skipped.
    return parseHead(head) && startBody();
}

bool HttpConnection::parseHead(const QByteArray &head)
{
    m_request = HttpRequest();
    const QList<QByteArrayView> lines = crlfLines(head);
    // The request line must split on single spaces into exactly three parts: a token method, a
    // path starting with '/' and a version. Double spaces, or a '*' or absolute target, give 400.
    const QList<QByteArray> parts = lines.first().toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        hasControl(parts[1]) || parts[1].contains('#')) {
        refuse(HttpStatus::BadRequest, "The request line is malformed.");
        return false;
    }
    const QByteArray &version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // A well-formed version other than 1.0 and 1.1, such as HTTP/2.0, gets 505. Anything else,
        // such as HTTP/1.10 (nine characters), is malformed.
        const bool http = version.size() == 8 && version.startsWith("HTTP/") &&
                          std::isdigit(uchar(version[5])) && version[6] == '.' &&
                          std::isdigit(uchar(version[7]));
        if (http)
            refuse(HttpStatus::HttpVersionNotSupported, "Only HTTP/1.1 and 1.0 are spoken.");
        else
            refuse(HttpStatus::BadRequest, "The request line is malformed.");
        return false;
    }
    m_http10 = version == "HTTP/1.0";
    // Header lines are all lines after the request line, so a limit of 100 headers allows at most
    // 101 lines.
    if (lines.size() - 1 > m_listener->limits().maxHeaderCount) {
        refuse(HttpStatus::RequestHeaderFieldsTooLarge, "The request has too many headers.");
        return false;
    }
    int hosts = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A folded line (starting with white space) is refused as obsolete.
        if (colon <= 0 || !isToken(line.first(colon)) || hasControl(line)) {
            refuse(HttpStatus::BadRequest, "A request header is malformed.");
            return false;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        hosts += name == "host" ? 1 : 0;
        m_request.headers.append({name, line.sliced(colon + 1).toByteArray().trimmed()});
    }
    // HTTP/1.1 needs exactly one Host header; HTTP/1.0 takes none or one.
    if (hosts > 1 || (!m_http10 && hosts == 0)) {
        refuse(HttpStatus::BadRequest, "The request needs one Host header.");
        return false;
    }
    m_request.method = parts[0];
    // The target is split at the first '?'. rawPath keeps the percent-encoding, path is decoded,
    // and the rest becomes the query.
    const qsizetype question = parts[1].indexOf('?');
    m_request.rawPath = question < 0 ? parts[1] : parts[1].left(question);
    m_request.path = QUrl::fromPercentEncoding(m_request.rawPath);
    if (question >= 0)
        m_request.query = QUrlQuery(QString::fromUtf8(parts[1].mid(question + 1)));
    // HTTP/1.0 connections always close after their answer; HTTP/1.1 ones close only when the
    // Connection header lists close.
    m_close = m_http10 || m_request.headerHasToken("connection", "close");
    return true;
}

bool HttpConnection::startBody()
{
    bool chunked = false;
    bool hasLength = false;
    qint64 length = 0;
    // Only one Transfer-Encoding header, whose value is exactly chunked, is accepted (501
    // otherwise). Repeated Content-Length headers must agree.
    for (const auto &[name, value] : std::as_const(m_request.headers)) {
        if (name == "transfer-encoding") {
            if (chunked || value.toLower() != "chunked") {
                refuse(HttpStatus::NotImplemented, "Only the chunked transfer coding is taken.");
                return false;
            }
            chunked = true;
        } else if (name == "content-length") {
            // At most 18 decimal digits are allowed, so the value fits a qint64, whose largest
            // value has 19, and cannot overflow.
            const bool digits = !value.isEmpty() && value.size() <= 18 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || (hasLength && value.toLongLong() != length)) {
                refuse(HttpStatus::BadRequest, "The Content-Length header is malformed.");
                return false;
            }
            hasLength = true;
            length = value.toLongLong();
        }
    }
    // Both at once is how requests are smuggled past a proxy.
    if (chunked && hasLength) {
        refuse(HttpStatus::BadRequest, "Content-Length and Transfer-Encoding are exclusive.");
        return false;
    }
    m_upload = m_listener->isUpload(m_request);
    if (length > bodyLimit()) {
        refuse(HttpStatus::PayloadTooLarge, "The request body is too large.");
        return false;
    }
    const QByteArray expect = m_request.header("expect");
    if (!expect.isEmpty()) {
        if (expect.toLower() != "100-continue") {
            refuse(HttpStatus::ExpectationFailed, "The expectation is not supported.");
            return false;
        }
        // The interim 100 goes only to HTTP/1.1 clients, and only when a body is expected.
        if (!m_http10 && (chunked || length > 0))
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (m_upload && (chunked || length > 0)) {
        // The upload body streams to a temporary file whose name the handler gets in bodyFile. The
        // file is removed when m_bodyFile is reset.
        m_bodyFile = std::make_unique<QTemporaryFile>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-upload-XXXXXX")));
        if (!m_bodyFile->open()) {
            refuse(HttpStatus::InternalServerError, "The upload cannot be stored.");
            return false;
        }
        m_request.bodyFile = m_bodyFile->fileName();
    }
    if (chunked) {
        m_stage = Stage::ChunkSize;
        return true;
    }
    if (length == 0) {
        dispatch();
        return m_stage != Stage::Closing;
    }
    m_bodyLeft = length;
    m_stage = Stage::Body;
    return true;
}

bool HttpConnection::readBody()
{
    if (m_buffer.isEmpty())
        return false;
    // Takes only the bytes that belong to this body; anything past it stays in the buffer as the
    // next request.
    const qsizetype taken = qsizetype(std::min<qint64>(m_bodyLeft, m_buffer.size()));
    if (!takeBody(QByteArrayView(m_buffer).first(taken)))
        return false;
    m_buffer.remove(0, taken);
    m_bodyLeft -= taken;
    if (m_bodyLeft == 0)
        dispatch();
    return m_stage != Stage::Closing;
}

bool HttpConnection::readChunkSize()
{
    const qsizetype end = m_buffer.indexOf("\r\n");
    if (end < 0 || end > maxChunkLine) {
        if (end > maxChunkLine || m_buffer.size() > maxChunkLine)
            refuse(HttpStatus::BadRequest, "A chunk size line is malformed.");
        return false;
    }
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    const qsizetype semicolon = line.indexOf(';');
    const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
    // Chunk extensions after ';' are ignored. At most 15 hex digits keeps the size below 2^60,
    // within a qint64.
    if (!isHexDigits(digits) || digits.size() > 15) {
        refuse(HttpStatus::BadRequest, "A chunk size line is malformed.");
        return false;
    }
    const qint64 size = digits.toLongLong(nullptr, 16);
    if (size == 0) {
        m_stage = Stage::Trailers;
        return true;
    }
    // Refuses as soon as a declared chunk would pass the limit, before any of its data is read;
    // takeBody checks again for each piece.
    if (m_request.bodySize + size > bodyLimit()) {
        refuse(HttpStatus::PayloadTooLarge, "The request body is too large.");
        return false;
    }
    m_bodyLeft = size;
    m_stage = Stage::ChunkData;
    return true;
}

bool HttpConnection::readChunkData()
{
    if (m_buffer.isEmpty())
        return false;
    const qsizetype taken = qsizetype(std::min<qint64>(m_bodyLeft, m_buffer.size()));
    if (!takeBody(QByteArrayView(m_buffer).first(taken)))
        return false;
    m_buffer.remove(0, taken);
    m_bodyLeft -= taken;
    if (m_bodyLeft == 0)
        m_stage = Stage::ChunkEnd;
    return true;
}

bool HttpConnection::readChunkEnd()
{
    if (m_buffer.size() < 2)
        return false;
    if (!m_buffer.startsWith("\r\n")) {
        refuse(HttpStatus::BadRequest, "A chunk does not end where its size says.");
        return false;
    }
    m_buffer.remove(0, 2);
    m_stage = Stage::ChunkSize;
    return true;
}

bool HttpConnection::readTrailers()
{
    // Trailer fields are read past and dropped; together they count as head bytes.
    const qsizetype maxHead = m_listener->limits().maxHeaderBytes;
    for (;;) {
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0 && m_buffer.size() <= maxHead)
            return false;
        // m_bodyLeft is zero after the last chunk and now counts trailer bytes. Each line adds its
        // length plus its CRLF, so the closing empty line adds 2.
        m_bodyLeft += end + 2;
        if (end < 0 || m_bodyLeft > maxHead) {
            refuse(HttpStatus::RequestHeaderFieldsTooLarge, "The trailers are too large.");
            return false;
        }
        m_buffer.remove(0, end + 2);
        if (end == 0)
            break;
    }
    dispatch();
    return m_stage != Stage::Closing;
}

bool HttpConnection::takeBody(QByteArrayView bytes)
{
    // The limit covers the whole body so far, so many small chunks are capped like one large body.
    if (m_request.bodySize + bytes.size() > bodyLimit()) {
        refuse(HttpStatus::PayloadTooLarge, "The request body is too large.");
        return false;
    }
    m_request.bodySize += bytes.size();
    if (!m_bodyFile) {
        m_request.body.append(bytes);
    } else if (m_bodyFile->write(bytes.data(), bytes.size()) != bytes.size()) {
        refuse(HttpStatus::InternalServerError, "The upload cannot be stored.");
        return false;
    }
    return true;
}

void HttpConnection::dispatch()
{
    if (m_bodyFile)
        m_bodyFile->flush();
    const HttpResponse response = m_listener->answer(m_request);
    ++m_listener->m_counts.answered;
    // The upload's file goes once its handler is done with it.
    m_bodyFile.reset();
    write(response, m_request.method != "HEAD", m_close);
    if (m_close) {
        closeWhenWritten();
        return;
    }
    // m_buffer is kept, because bytes received after this request start the next one.
    m_request = HttpRequest();
    m_stage = Stage::Head;
    m_upload = false;
    m_bodyLeft = 0;
}

void HttpConnection::refuse(HttpStatus status, const QByteArray &reason)
{
    // Refusing always closes the connection and sends the reason as plain text, even for HEAD; a
    // partly stored upload is dropped.
    ++m_listener->m_counts.refused;
    m_bodyFile.reset();
    write(HttpResponse(QByteArrayLiteral("text/plain; charset=utf-8"), reason + '\n', status), true,
          true);
    closeWhenWritten();
}

void HttpConnection::write(const HttpResponse &response, bool withBody, bool close)
{
    m_socket->write(response.serialized(withBody, close));
    // Written at once: a client that half-closed is gone as soon as its end of stream is read.
    m_socket->flush();
}

void HttpConnection::closeWhenWritten()
{
    // Closing is entered once, and the buffer, including any pipelined requests, is dropped.
    if (m_stage != Stage::Closing) {
        m_stage = Stage::Closing;
        m_buffer.clear();
        // Closing takes at most one more idle time, however the client behaves.
        m_idle.start();
    }
    // While answer bytes are still queued, the bytesWritten handler calls this again once they are
    // out.
    if (m_socket->bytesToWrite() > 0)
        return;
#ifdef Q_OS_UNIX
    // Only the sending side closes: input still arriving is read and dropped until the client
    // closes too, so the system does not reset the connection before the client has read the
    // answer.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
#else
    m_socket->disconnectFromHost();
#endif
}

void HttpConnection::idleTimeout()
{
    // A close not completed within one idle time is aborted without further waiting.
    if (m_stage == Stage::Closing) {
        m_socket->abort();
        finish();
        return;
    }
    ++m_listener->m_counts.timedOut;
    // A stalled request gets 408; a connection idle between requests closes without an answer.
    if (isMidRequest()) {
        refuse(HttpStatus::RequestTimeout, "The request was not completed in time.");
        return;
    }
    closeWhenWritten();
}

void HttpConnection::finish()
{
    // This is reached from the disconnected signal, the idle timer and the start-up check,
    // possibly more than once, but the listener is told only once.
    if (m_finished)
        return;
    m_finished = true;
    m_idle.stop();
    m_bodyFile.reset();
    m_listener->connectionClosed(this);
}

bool HttpConnection::isMidRequest() const
{
    return m_stage != Stage::Head || !m_buffer.isEmpty();
}

qint64 HttpConnection::bodyLimit() const
{
    const HttpLimits &limits = m_listener->limits();
    return m_upload ? limits.maxUploadBytes : limits.maxBodyBytes;
}

} // namespace qv::http
