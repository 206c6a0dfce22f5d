#pragma once

#include <QObject>
#include <QString>
#include <client/core/backenderror.h>
#include <client/database/query.h>
#include <client/database/querysnapshot.h>
#include <client/database/querysubscription.h>
#include <memory>
#include <optional>

/// One pane's live database query: the subscription that the workspace re-creates on every
/// rebuild, and the last result it delivered.
///
/// restart() replaces the running subscription by a new one (the old one is cancelled and
/// destroyed, and anything it still delivers is ignored), so a rebuild never leaves a
/// subscription behind. changed() follows every new status or result; a pane rebuilds its
/// content from status() and snapshot().
class LiveQuery : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Idle,    ///< no query started yet
        Waiting, ///< the first result of the running query is awaited
        Ready,   ///< snapshot() holds the last result
        Failed   ///< the query reported an error, which ended it
    };

    explicit LiveQuery(QString name, QObject *parent = nullptr);
    ~LiveQuery() override;

    /// Stops the running subscription and starts query; the status becomes Waiting.
    void restart(const qv::client::Query &query);
    /// Stops the running subscription; the status becomes Idle.
    void stop();

    const QString &name() const { return m_name; }
    Status status() const { return m_status; }
    /// The last result of the running query (empty before the first).
    const qv::client::QuerySnapshot &snapshot() const { return m_snapshot; }
    /// The error that ended the running query, when it failed.
    const std::optional<qv::client::BackendError> &error() const { return m_error; }
    /// How many queries this object has started; grows with each restart().
    quint64 generation() const { return m_generation; }
    /// Whether a subscription is running (none after stop(), after an error).
    bool isSubscribed() const;

signals:
    void changed();

private:
    void deliver(quint64 generation, const qv::client::QuerySnapshot &snapshot);
    void fail(quint64 generation, const qv::client::BackendError &error);

    QString m_name;
    std::unique_ptr<qv::client::QuerySubscription> m_subscription;
    Status m_status = Status::Idle;
    qv::client::QuerySnapshot m_snapshot;
    std::optional<qv::client::BackendError> m_error;
    quint64 m_generation = 0;
};
