#pragma once

#include "authhandler.h"
#include "connectionsession.h"
#include "databasehandler.h"
#include "storagehandler.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <backend/wire/frame.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace qv::server {

class ServerContext;

/// What one client's frames do, apart from the socket that carries them: decodes each message,
/// answers its calls and carries its streams, acting as the connection's session and under the
/// access rules. Every answer leaves through the output as an encoded frame.
///
/// Frames are taken in the order they came. When the document store serves any thread, a
/// database call runs on one of the context's database threads and the frames after it wait
/// until it is answered, so one connection's calls never overtake each other while the
/// server's thread goes on serving the other connections. Reads that follow one another are
/// the exception: up to maxReadsAtOnce of them run at once, as nothing they do depends on
/// each other, and their answers still leave in the order they came.
class FrameSession : public QObject
{
    Q_OBJECT
public:
    using Output = std::function<void(const QByteArray &frame)>;

    FrameSession(ServerContext &context, const QString &peerAddress, Output output,
                 QObject *parent = nullptr);
    ~FrameSession() override;

    const ConnectionSession &session() const { return m_session; }

    /// One message from the client, bytes as they came.
    void receive(const QByteArray &message);
    /// Answers a frame that could not be taken at all (id 0).
    void refuse(const QString &code, const QString &reason);
    /// Ends the sign-in when its session was revoked elsewhere; asks the store at most once per
    /// the settings' session check interval.
    void checkSession();
    /// Ends every stream; nothing more goes out.
    void close();

    /// Calls that may wait for a worker (storage, mail) at once.
    static constexpr int maxPendingCalls = 16;
    /// Bytes of frames that may wait behind a call on a database thread; a frame beyond them is
    /// refused rather than kept.
    static constexpr qint64 maxWaitingBytes = 4 * backend::Frame::maxSize;
    static constexpr int maxStreams = 256;
    /// Database reads of one connection that may run at once.
    static constexpr size_t maxReadsAtOnce = 4;

private:
    /// Takes the waiting frames in order until one must wait for the database calls out.
    void takeFrames();
    bool mayTakeNow(const backend::Frame &frame) const;
    /// Sends the answers of the calls out that are done, up to the first one that is not.
    void sendAnswered();
    void take(const backend::Frame &frame);
    QCoro::Task<void> handleDatabaseCall(backend::Frame frame);
    QCoro::Task<void> handleCall(backend::Frame frame);
    void handleListen(const backend::Frame &frame);
    void send(const backend::Frame &frame);
    void sendEncoded(const QByteArray &frame);
    /// Sends an event of stream id; one too large for a client ends the stream with an error.
    void sendEvent(qint64 id, const Value &result);
    /// Ends stream id with an error, not from within its live query's own handler.
    void failStream(qint64 id, const QString &code, const QString &message);
    /// The streams were opened as another principal than the connection's now.
    void endStreamsAs(const QString &reason);

    ServerContext &m_context;
    Output m_output;
    ConnectionSession m_session;
    DatabaseHandler m_database;
    AuthHandler m_auth;
    StorageHandler m_storage;
    std::map<qint64, std::unique_ptr<backend::LiveQuery>> m_streams;
    struct Waiting
    {
        backend::Frame frame;
        qint64 bytes;
    };
    std::deque<Waiting> m_waiting;
    qint64 m_waitingBytes = 0;
    /// The database calls out, in the order they came: each one's answer frame once it is done.
    std::deque<std::shared_ptr<std::optional<QByteArray>>> m_callsOut;
    bool m_writeOut = false;
    QElapsedTimer m_sessionChecked;
    int m_pendingCalls = 0;
    bool m_closed = false;
};

} // namespace qv::server
