#pragma once

#include "authhandler.h"
#include "connectionsession.h"
#include "databasehandler.h"
#include "storagehandler.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <backend/wire/frame.h>
#include <map>
#include <memory>

class QWebSocket;

namespace qv::server {

class ServerContext;

/// One client's WebSocket: reads its frames, answers each call and carries its streams, acting
/// as the connection's session. Bad input never reaches beyond the connection: an unreadable
/// frame gets an error; a flood of frames, a client that stops reading its answers and one that
/// falls silent (no frame, no answer to the keepalive pings) get the connection closed.
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    /// Takes ownership of socket.
    ClientConnection(QWebSocket *socket, ServerContext &context, QObject *parent = nullptr);
    ~ClientConnection() override;

    const ConnectionSession &session() const { return m_session; }

    /// Frames a client may send within one second before it is cut off.
    static constexpr int maxFramesPerSecond = 1000;
    /// Calls that may wait for a worker (storage, mail) at once.
    static constexpr int maxPendingCalls = 16;
    static constexpr int maxStreams = 256;

signals:
    void closed();

private:
    void receive(const QByteArray &message);
    QCoro::Task<void> handleCall(backend::Frame frame);
    void handleListen(const backend::Frame &frame);
    void send(const backend::Frame &frame);
    void endStreams();
    /// The streams were opened as another principal than the connection's now.
    void endStreamsAs(const QString &reason);
    void cutOff(const QString &reason);
    void heard();
    /// Ends the connection's sign-in when its session was revoked elsewhere.
    void checkSession();
    void checkSilence();

    QWebSocket *m_socket;
    ServerContext &m_context;
    ConnectionSession m_session;
    DatabaseHandler m_database;
    AuthHandler m_auth;
    StorageHandler m_storage;
    std::map<qint64, std::unique_ptr<backend::LiveQuery>> m_streams;
    QElapsedTimer m_window;
    QElapsedTimer m_silence;
    QElapsedTimer m_sessionChecked;
    QTimer m_keepalive;
    int m_framesInWindow = 0;
    int m_pendingCalls = 0;
    qint64 m_unsentBytes = 0;
    bool m_cutOff = false;
};

} // namespace qv::server
