/*
 * Keeps one connection listening on the quorvel_documents channel, turns every notification read
 * from its socket into a documentChanged signal, and reconnects after failures. start() opens the
 * connection, runs LISTEN, then watches the socket with a QSocketNotifier whose readiness drives
 * readNotifications(). A failed read goes to dropped(), which tears both down and arms the
 * single-shot retry timer that calls start() again. The pause doubles after each failure up to
 * m_lastRetryMs and returns to m_firstRetryMs after a success.
 */
#include "postgreslistener.h"

#include "postgresconnection.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <backend/database/databaseerror.h>
#include <libpq-fe.h>

namespace qv::backend {

Q_LOGGING_CATEGORY(lcPostgresListener, "quorvel.backend.postgres.listener", QtInfoMsg)

PostgresListener::PostgresListener(QString connectionString, QObject *parent)
    : QObject(parent)
    , m_connectionString(std::move(connectionString))
{
    // Single-shot, so each failure schedules exactly one further attempt; a failing start() arms
    // it again itself.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PostgresListener::start);
    start();
}

PostgresListener::~PostgresListener() = default;

bool PostgresListener::isListening() const
{
    return m_connection && m_notifier;
}

void PostgresListener::setRetryDelays(int firstRetry, int lastRetry)
{
    m_firstRetryMs = firstRetry;
    m_lastRetryMs = lastRetry;
    m_nextRetryMs = firstRetry;
}

void PostgresListener::start()
{
    try {
        auto connection = std::make_unique<PostgresConnection>(m_connectionString);
        connection->exec("LISTEN quorvel_documents");
        // Assigned only once LISTEN succeeded, so a connection that fails halfway is discarded by
        // the exception and isListening() stays false.
        m_connection = std::move(connection);
    } catch (const DatabaseError &error) {
        qCWarning(lcPostgresListener).noquote() << "cannot listen for changes, trying again in"
                                                << m_nextRetryMs << "ms:" << error.message();
        m_retryTimer.start(m_nextRetryMs);
        // The pause just started uses the old value; with the defaults the pauses run 50, 100, 200
        // … and are capped at 5000 ms.
        m_nextRetryMs = std::min(m_nextRetryMs * 2, m_lastRetryMs);
        return;
    }
    m_nextRetryMs = m_firstRetryMs;
    m_notifier =
        std::make_unique<QSocketNotifier>(PQsocket(m_connection->handle()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            &PostgresListener::readNotifications);
    // std::exchange hands back the old flag, so the first successful start from the constructor
    // emits nothing and every later one emits resumed().
    if (std::exchange(m_everListened, true)) {
        qCInfo(lcPostgresListener) << "listening for changes again";
        emit resumed();
    }
}

void PostgresListener::readNotifications()
{
    pg_conn *handle = m_connection->handle();
    // A failed read or a bad status means the socket is gone, so nothing more is read from this
    // handle.
    if (!PQconsumeInput(handle) || PQstatus(handle) != CONNECTION_OK) {
        dropped();
        return;
    }
    // Handlers may destroy this listener, so the notifications are collected first.
    QList<std::pair<QString, int>> changes;
    // PQnotifies hands out queued notifications one at a time until null; extra carries the
    // payload (the path) and be_pid the notifying server process, and each must be released with
    // PQfreemem.
    while (PGnotify *notification = PQnotifies(handle)) {
        changes.append({QString::fromUtf8(notification->extra), notification->be_pid});
        PQfreemem(notification);
    }
    // The QPointer turns null if a handler deletes the listener, so the loop stops before emitting
    // from a destroyed object.
    const QPointer<PostgresListener> self = this;
    for (const auto &[path, pid] : std::as_const(changes)) {
        if (!self)
            return;
        emit documentChanged(path, pid);
    }
}

void PostgresListener::dropped()
{
    qCWarning(lcPostgresListener) << "the connection for changes dropped; reconnecting";
    // The notifier goes first, so it never outlives the connection whose socket it watches.
    m_notifier.reset();
    m_connection.reset();
    m_retryTimer.start(m_nextRetryMs);
    m_nextRetryMs = std::min(m_nextRetryMs * 2, m_lastRetryMs);
}

} // namespace qv::backend
