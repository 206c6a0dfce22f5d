#pragma once

#include <QObject>
#include <QPointer>
#include <backend/database/abstractdocumentstore.h>
#include <engine/eventchannel.h>
#include <engine/methodchannel.h>
#include <map>
#include <memory>

namespace qv::backend {
class BackendApp;
}

namespace qv::plugins {

/// Serves the document store on method channel "quorvel/database".
///
/// Methods (arguments and results as in DatabaseWire): "set" {path, data}, "update" {path,
/// data}, "delete" {path}, "get" {path} -> document, "query" query -> result, "newId" -> text,
/// "openQuery" -> {"channel": name} and "closeQuery" {channel}. A live query is a stream on a
/// channel handed out by "openQuery": the client listens there with the query as arguments and
/// receives a result at first and after every change; cancelling frees the channel. Failures
/// are method errors with the store's code and message.
class CloudDatabasePlugin : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *channelName = "quorvel/database";

    explicit CloudDatabasePlugin(engine::BinaryMessenger *messenger);
    ~CloudDatabasePlugin() override;

private:
    struct QueryStream
    {
        std::shared_ptr<backend::AbstractDocumentStore> store;
        std::unique_ptr<backend::LiveQuery> liveQuery;
        /// The stream on the server, for a server deployment.
        qint64 remoteStream = 0;
    };

    void handle(const engine::MethodCall &call, const engine::MethodResponder &responder);
    /// Forwards a call to the deployment's server; false when it names none.
    bool forward(const engine::MethodCall &call, const engine::MethodResponder &responder);
    Value dispatch(const engine::MethodCall &call, bool *known);
    /// The store of the default app's deployment, opened on first use.
    std::shared_ptr<backend::AbstractDocumentStore> store();
    QString openQueryChannel();
    std::optional<engine::MethodError> listen(const QString &channel, const Value &arguments,
                                              const engine::EventSink &sink);
    void cancel(const QString &channel);
    void closeQueryChannel(const QString &channel);

    QPointer<engine::BinaryMessenger> m_messenger;
    QPointer<backend::BackendApp> m_app;
    std::shared_ptr<backend::AbstractDocumentStore> m_store;
    std::map<QString, QueryStream> m_streams;
    quint64 m_nextChannel = 1;
};

} // namespace qv::plugins
