#pragma once

#include "querysnapshot.h"

#include <QObject>
#include <QPointer>
#include <client/core/backenderror.h>
#include <engine/eventchannel.h>
#include <functional>
#include <memory>

namespace qv::client {

/// A running live query (see Query::snapshots()); destroying it or cancel() stops it.
class QuerySubscription : public QObject
{
    Q_OBJECT
public:
    using SnapshotHandler = std::function<void(const QuerySnapshot &snapshot)>;
    using ErrorHandler = std::function<void(const BackendError &error)>;

    ~QuerySubscription() override;

    void cancel();
    /// False after cancel(), after an error and when the service ended the stream.
    bool isActive() const { return m_active; }

private:
    friend class Query;
    QuerySubscription(Value query, SnapshotHandler onSnapshot, ErrorHandler onError);
    void start(const engine::MethodResult &opened);
    void fail(const BackendError &error);

    QPointer<engine::BinaryMessenger> m_messenger;
    Value m_query;
    SnapshotHandler m_onSnapshot;
    ErrorHandler m_onError;
    std::unique_ptr<engine::EventSubscription> m_stream;
    bool m_active = true;
};

} // namespace qv::client
