#pragma once

#include "loadfigures.h"
#include "loadprogress.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <backend/wire/frame.h>
#include <coroutine>
#include <map>
#include <optional>

class QWebSocket;

namespace qv::bench {

class LoadWorld;

/// One simulated person at one computer: a WebSocket of its own to a quorvel-server, speaking
/// the wire frames as the client plugins do, with its own session. It signs in, keeps the
/// workspace's four live queries and then works through a day of the calls the workspace
/// makes, one action at a time with a pause between actions; it measures every call and the
/// delivery of other people's writes to its live queries. Lives on one thread with many others.
class LoadClient : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        QUrl url;
        QSslConfiguration tls;
        const LoadWorld *world = nullptr;
        int user = 0;
        /// Mean pause between two actions (exponentially distributed); 0: none.
        int thinkMs = 0;
        quint32 seed = 1;
    };

    LoadClient(Setup setup, LoadFigures &figures, LoadProgress &progress,
               QObject *parent = nullptr);
    ~LoadClient() override;

    /// Connects and signs in; counts the client as signed in or failed.
    QCoro::Task<> signIn();
    /// Starts the workspace's live queries and waits for their first results.
    QCoro::Task<> listen();
    /// Works until untilMicros (steadyMicros()), then counts the client as finished.
    QCoro::Task<> work(qint64 untilMicros);
    void close();
    /// The client's place among all clients (its person in the world).
    int index() const { return m_setup.user; }

private:
    struct Stream
    {
        int slot = 0;
        qint64 startMicros = 0;
        QHash<QString, qint64> seenStamps;
        bool answered = false;
    };
    struct Answer
    {
        LoadClient *client;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { client->m_waiter = handle; }
        backend::Frame await_resume() { return std::exchange(client->m_answer, {}); }
    };

    Answer answerTo(qint64 id);
    void resume(backend::Frame frame);
    void receive(const QByteArray &message);
    void noteEvent(Stream &stream, const Value &result);
    void dropped();

    /// One call; its value, or nothing when it failed (counted).
    QCoro::Task<std::optional<Value>> call(const QString &channel, const QString &method,
                                           Value arguments);
    QCoro::Task<std::optional<Value>> database(const QString &method, Value arguments);
    QCoro::Task<bool> write(const QString &method, const QString &path, ValueMap data);
    /// (Re)starts the live query of slot; false when it failed.
    QCoro::Task<bool> watch(int slot, Value query);
    QCoro::Task<> watchVersion(const QString &caseId, const QString &versionId);

    QCoro::Task<> openCase();
    QCoro::Task<> markRead();
    QCoro::Task<> search();
    QCoro::Task<> sendVersion();
    QCoro::Task<bool> upload(const QString &name);
    QCoro::Task<bool> signInCall();

    QString pickCase();
    Value casesQuery() const;
    ValueMap stamped(ValueMap data) const;
    const QString &uid() const;

    Setup m_setup;
    LoadFigures &m_figures;
    LoadProgress &m_progress;
    QWebSocket *m_socket = nullptr;
    QRandomGenerator m_random;
    bool m_connected = false;
    bool m_closing = false;

    qint64 m_nextId = 0;
    qint64 m_waitingId = -1;
    std::coroutine_handle<> m_waiter;
    backend::Frame m_answer;

    std::map<qint64, Stream> m_streams;
    qint64 m_slots[4] = {0, 0, 0, 0};
    /// The cases the cases live query shows: id -> {lastVersion, participants}.
    QHash<QString, std::pair<QString, QStringList>> m_cases;
};

} // namespace qv::bench
