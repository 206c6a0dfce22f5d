#pragma once

#include "framesession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWebSocket;

namespace qv::server {

class ServerContext;

/// One client's WebSocket: hands its messages to a FrameSession and sends what that answers.
/// Bad input never reaches beyond the connection: an unreadable frame gets an error; a flood of
/// frames, a client that stops reading its answers and one that falls silent (no frame, no
/// answer to the keepalive pings) get the connection closed.
class ClientConnection : public QObject
{
    Q_OBJECT
public:
    /// Takes ownership of socket.
    ClientConnection(QWebSocket *socket, ServerContext &context, QObject *parent = nullptr);
    ~ClientConnection() override;

    const ConnectionSession &session() const { return m_frames.session(); }

    /// Frames a client may send within one second before it is cut off.
    static constexpr int maxFramesPerSecond = 1000;

signals:
    void closed();

private:
    void receive(const QByteArray &message);
    void send(const QByteArray &frame);
    void cutOff(const QString &reason);
    void heard();
    void checkSilence();

    QWebSocket *m_socket;
    ServerContext &m_context;
    FrameSession m_frames;
    QElapsedTimer m_window;
    QElapsedTimer m_silence;
    QTimer m_keepalive;
    int m_framesInWindow = 0;
    qint64 m_unsentBytes = 0;
    bool m_cutOff = false;
};

} // namespace qv::server
