#include "clouddatabaseplugin.h"

#include <QLoggingCategory>
#include <QTimer>
#include <backend/core/backendapp.h>
#include <backend/database/databaseerror.h>
#include <backend/stores/storefactory.h>
#include <backend/wire/databasewire.h>
#include <plugins/remote/remotebackend.h>

namespace qv::plugins {

Q_LOGGING_CATEGORY(lcDatabasePlugin, "quorvel.plugins.database", QtInfoMsg)

namespace {

const QString queryChannelPrefix = QStringLiteral("quorvel/database/query/");

} // namespace

CloudDatabasePlugin::CloudDatabasePlugin(engine::BinaryMessenger *messenger)
    : m_messenger(messenger)
{
    engine::MethodChannel(messenger, QLatin1String(channelName))
        .setMethodCallHandler(
            [this](const engine::MethodCall &call, const engine::MethodResponder &responder) {
                handle(call, responder);
            });
}

CloudDatabasePlugin::~CloudDatabasePlugin()
{
    if (!m_messenger)
        return;
    engine::MethodChannel(m_messenger, QLatin1String(channelName)).setMethodCallHandler({});
    for (const auto &[channel, stream] : m_streams)
        engine::EventChannel(m_messenger, channel).setStreamHandler({});
}

bool CloudDatabasePlugin::forward(const engine::MethodCall &call,
                                  const engine::MethodResponder &responder)
{
    static const QStringList remoteMethods = {QStringLiteral("set"), QStringLiteral("update"),
                                              QStringLiteral("delete"), QStringLiteral("get"),
                                              QStringLiteral("query")};
    if (!remoteMethods.contains(call.method))
        return false;
    RemoteBackend *remote = RemoteBackend::of(backend::BackendApp::defaultApp());
    if (!remote)
        return false;
    // The server's answer goes on as it came, without a decode and encode.
    remote->callEncoded(
        QLatin1String(channelName), call.method, call.arguments,
        [responder](const std::optional<engine::MethodError> &error, QByteArrayView value) {
            if (error) {
                responder.error(error->code, error->message);
                return;
            }
            MessageWriter writer(backend::DatabaseWire::headroom);
            writer.encoded(value);
            responder.success(std::move(writer));
        });
    return true;
}

void CloudDatabasePlugin::handle(const engine::MethodCall &call,
                                 const engine::MethodResponder &responder)
{
    if (forward(call, responder))
        return;
    try {
        if (call.method == QLatin1String("query")) {
            // The stored fields go into the reply as they are, without a decode and encode.
            backend::DatabaseWire::EncodedResult result = backend::DatabaseWire::readResult(
                *store(), backend::DatabaseWire::decodeQuery(call.arguments));
            responder.success(backend::DatabaseWire::writeResult(std::move(result)));
            return;
        }
        bool known = true;
        const Value result = dispatch(call, &known);
        if (known)
            responder.success(result);
        else
            responder.notImplemented();
    } catch (const backend::DatabaseError &error) {
        qCDebug(lcDatabasePlugin) << call.method << "failed:" << error.code() << error.message();
        responder.error(error.code(), error.message());
    }
}

Value CloudDatabasePlugin::dispatch(const engine::MethodCall &call, bool *known)
{
    const QString &method = call.method;
    const Value &args = call.arguments;
    if (method == QLatin1String("set")) {
        const ValueMap data = backend::DatabaseWire::map(args, QStringLiteral("data"));
        store()->set(backend::DatabaseWire::text(args, QStringLiteral("path")), data);
        return {};
    }
    if (method == QLatin1String("update")) {
        const ValueMap data = backend::DatabaseWire::map(args, QStringLiteral("data"));
        store()->update(backend::DatabaseWire::text(args, QStringLiteral("path")), data);
        return {};
    }
    if (method == QLatin1String("delete")) {
        store()->remove(backend::DatabaseWire::text(args, QStringLiteral("path")));
        return {};
    }
    if (method == QLatin1String("get"))
        return backend::DatabaseWire::encodeDocument(
            store()->get(backend::DatabaseWire::text(args, QStringLiteral("path"))));
    if (method == QLatin1String("newId"))
        return backend::AbstractDocumentStore::newId();
    if (method == QLatin1String("openQuery"))
        return ValueMap{{QStringLiteral("channel"), openQueryChannel()}};
    if (method == QLatin1String("closeQuery")) {
        const QString channel = backend::DatabaseWire::text(args, QStringLiteral("channel"));
        if (m_streams.count(channel)) {
            cancel(channel);
            closeQueryChannel(channel);
        }
        return {};
    }
    *known = false;
    return {};
}

std::shared_ptr<backend::AbstractDocumentStore> CloudDatabasePlugin::store()
{
    backend::BackendApp *app = backend::BackendApp::defaultApp();
    if (!app)
        throw backend::DatabaseError(
            QStringLiteral("no-app"),
            QStringLiteral("The default backend app has not been initialised; initialise it "
                           "before using the database."));
    if (!m_store || m_app != app) {
        // A failed open is not remembered: the next call tries again and reports again.
        m_store = backend::StoreFactory::documents(app->settings());
        m_app = app;
    }
    return m_store;
}

QString CloudDatabasePlugin::openQueryChannel()
{
    const QString channel = queryChannelPrefix + QString::number(m_nextChannel++);
    m_streams[channel];
    engine::StreamHandler handler;
    handler.onListen = [this, channel](const Value &arguments, const engine::EventSink &sink) {
        return listen(channel, arguments, sink);
    };
    handler.onCancel = [this, channel](const Value &) {
        cancel(channel);
        // The channel's handler is running this very call, so it is removed afterwards.
        QTimer::singleShot(0, this, [this, channel] {
            auto it = m_streams.find(channel);
            if (it != m_streams.end() && !it->second.liveQuery && !it->second.remoteStream)
                closeQueryChannel(channel);
        });
    };
    engine::EventChannel(m_messenger, channel).setStreamHandler(std::move(handler));
    return channel;
}

std::optional<engine::MethodError> CloudDatabasePlugin::listen(const QString &channel,
                                                               const Value &arguments,
                                                               const engine::EventSink &sink)
{
    auto it = m_streams.find(channel);
    if (it == m_streams.end())
        return engine::MethodError{QStringLiteral("not-found"),
                                   QStringLiteral("No such query channel: %1").arg(channel),
                                   {}};
    if (RemoteBackend *remote = RemoteBackend::of(backend::BackendApp::defaultApp())) {
        RemoteBackend::StreamCallbacks callbacks;
        callbacks.onEvent = [sink](const Value &result) {
            sink.success(result);
        };
        callbacks.onError = [sink](const QString &code, const QString &message) {
            sink.error(code, message);
            sink.endOfStream();
        };
        it->second.remoteStream = remote->listen(QLatin1String(channelName),
                                                 QStringLiteral("query"), arguments, callbacks);
        return std::nullopt;
    }
    try {
        const backend::DocumentQuery query = backend::DatabaseWire::decodeQuery(arguments);
        std::shared_ptr<backend::AbstractDocumentStore> documents = store();
        it->second.liveQuery = documents->subscribe(
            query,
            [sink](const backend::QueryResult &result) {
                sink.success(backend::DatabaseWire::encodeResult(result));
            },
            [sink](const backend::DatabaseError &error) {
                sink.error(error.code(), error.message());
                sink.endOfStream();
            });
        // The stream keeps its store even when the default app moves to another folder.
        it->second.store = std::move(documents);
    } catch (const backend::DatabaseError &error) {
        return engine::MethodError{error.code(), error.message(), {}};
    }
    return std::nullopt;
}

void CloudDatabasePlugin::cancel(const QString &channel)
{
    auto it = m_streams.find(channel);
    if (it == m_streams.end())
        return;
    it->second.liveQuery.reset();
    it->second.store.reset();
    if (it->second.remoteStream != 0) {
        if (RemoteBackend *remote = RemoteBackend::of(backend::BackendApp::defaultApp()))
            remote->cancel(it->second.remoteStream);
        it->second.remoteStream = 0;
    }
}

void CloudDatabasePlugin::closeQueryChannel(const QString &channel)
{
    m_streams.erase(channel);
    if (m_messenger)
        engine::EventChannel(m_messenger, channel).setStreamHandler({});
}

} // namespace qv::plugins
