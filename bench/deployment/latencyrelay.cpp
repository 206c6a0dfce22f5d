/*
 * Forwards loopback TCP connections to a target port, holding each chunk the client sends for a
 * fixed delay while the server's replies go straight back. The owning object starts a thread whose
 * run() builds the relay, reports its port through a promise and then runs an event loop. The
 * constructor blocks on that promise, so port() is set once construction returns. Each accepted
 * connection gets a Link that pairs its client socket with a new outgoing socket. The turn counter
 * is shared by reference as an atomic and is only incremented from the relay thread.
 */
#include "latencyrelay.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <future>
#include <vector>

namespace qv::bench {

namespace {

// The relay proper, living in the relay's thread: sockets belong to the thread that made them.
class Relay
{
public:
    Relay(quint16 targetPort, std::chrono::milliseconds delay, std::atomic<qint64> &turns)
        : m_targetPort(targetPort)
        , m_delay(delay)
        , m_turns(turns)
    {
        QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener,
                         [this] { accept(); });
    }

    quint16 listen()
    {
        // No address port is given, so the system picks a free one; a failed listen gives 0.
        return m_listener.listen(QHostAddress::LocalHost) ? m_listener.serverPort() : 0;
    }

private:
    struct Link
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        // Starts true so that the first bytes a client sends count as a turn.
        bool serverSpoke = true;
        // In the order they came; each waits for a timer of its own.
        std::deque<QByteArray> held;
    };

    void accept()
    {
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            // The outgoing socket is a child of the listener, like the accepted client socket, so
            // both are deleted with the listener.
            auto *server = new QTcpSocket(&m_listener);
            // Small frames must not wait for acknowledgements on top of the added latency.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            Link *link = m_links.emplace_back(std::make_unique<Link>()).get();
            link->client = client;
            link->server = server;
            QObject::connect(client, &QTcpSocket::readyRead, &m_listener,
                             [this, link] { fromClient(*link); });
            // Bytes the client sent before the outgoing connection was up are still in the client
            // socket and are read here, once it is up.
            QObject::connect(server, &QTcpSocket::connected, &m_listener, [this, link] {
                link->server->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                fromClient(*link);
            });
            QObject::connect(server, &QTcpSocket::readyRead, &m_listener,
                             [link] { fromServer(*link); });
            // Either side closing closes the other.
            QObject::connect(client, &QTcpSocket::disconnected, server,
                             &QTcpSocket::disconnectFromHost);
            QObject::connect(server, &QTcpSocket::disconnected, client,
                             &QTcpSocket::disconnectFromHost);
            server->connectToHost(QHostAddress::LocalHost, m_targetPort);
        }
    }

    void fromClient(Link &link)
    {
        // Until the server side is connected, the client's bytes wait in its socket.
        if (link.server->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray bytes = link.client->readAll();
        if (bytes.isEmpty())
            return;
        // A turn is counted on the first client bytes after any server bytes: client, client,
        // server, client gives two turns.
        if (link.serverSpoke) {
            ++m_turns;
            link.serverSpoke = false;
        }
        link.held.push_back(std::move(bytes));
        // Every chunk waits the same delay, so the timers fire in the order the chunks were queued
        // and each write takes the oldest held chunk. The timer uses the server socket as its
        // context, so it is dropped if that socket is deleted first.
        QTimer::singleShot(m_delay, Qt::PreciseTimer, link.server, [&link] {
            link.server->write(link.held.front());
            link.held.pop_front();
        });
    }

    static void fromServer(Link &link)
    {
        const QByteArray bytes = link.server->readAll();
        if (bytes.isEmpty())
            return;
        link.client->write(bytes);
        link.serverSpoke = true;
    }

    quint16 m_targetPort;
    std::chrono::milliseconds m_delay;
    std::atomic<qint64> &m_turns;
    // The links only point at the sockets, which are the listener's children and go first.
    std::vector<std::unique_ptr<Link>> m_links;
    QTcpServer m_listener;
};

} // namespace

class LatencyRelay::Thread : public QThread
{
public:
    Thread(quint16 targetPort, std::chrono::milliseconds delay, std::atomic<qint64> &turns)
        : m_targetPort(targetPort)
        , m_delay(delay)
        , m_turns(turns)
    {}

    std::promise<quint16> listening;

protected:
    void run() override
    {
        Relay relay(m_targetPort, m_delay, m_turns);
        listening.set_value(relay.listen());
        exec();
    }

private:
    quint16 m_targetPort;
    std::chrono::milliseconds m_delay;
    std::atomic<qint64> &m_turns;
};

LatencyRelay::LatencyRelay(quint16 targetPort, std::chrono::milliseconds requestDelay)
    : m_thread(std::make_unique<Thread>(targetPort, requestDelay, m_turns))
{
    // m_turns is declared before m_thread, so the reference handed to the thread already names a
    // constructed atomic. The future is taken before start(), and get() blocks until the relay
    // thread has tried to listen.
    std::future<quint16> port = m_thread->listening.get_future();
    m_thread->start();
    m_port = port.get();
}

LatencyRelay::~LatencyRelay()
{
    // Ends the event loop; run() then returns and destroys the relay and its sockets on the
    // relay's own thread before wait() comes back.
    m_thread->quit();
    m_thread->wait();
}

} // namespace qv::bench
