#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace qv::backend {

class PostgresConnection;

/// Listens on the document channel on a connection of its own and reports every committed
/// document write of any process connected to the database.
///
/// When the connection drops, it connects again with a growing pause (from firstRetryMs up to
/// lastRetryMs) and then reports resumed(), after which a holder must re-read everything it
/// watches: notifications sent while it was away are lost. Lives on the thread that made it.
class PostgresListener : public QObject
{
    Q_OBJECT
public:
    explicit PostgresListener(QString connectionString, QObject *parent = nullptr);
    ~PostgresListener() override;

    /// Whether the listening connection is up now.
    bool isListening() const;
    /// For tests: the pauses before reconnecting.
    void setRetryDelays(int firstRetryMs, int lastRetryMs);

    static constexpr int firstRetryMs = 50;
    static constexpr int lastRetryMs = 5000;

signals:
    /// A write to the document path committed; an empty path stands for "anything".
    /// ownPid is the server process that made the write.
    void documentChanged(const QString &path, int ownPid);
    /// The connection is back after a drop; anything may have changed meanwhile.
    void resumed();

private:
    void start();
    void readNotifications();
    void dropped();

    QString m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retryTimer;
    int m_firstRetryMs = firstRetryMs;
    int m_lastRetryMs = lastRetryMs;
    int m_nextRetryMs = firstRetryMs;
    bool m_everListened = false;
};

} // namespace qv::backend
