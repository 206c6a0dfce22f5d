#include "clouddatabaseplugin.h"

#include "databasewire.h"

#include <QLoggingCategory>
#include <QTimer>
#include <backend/core/backendapp.h>
#include <backend/database/databaseerror.h>
#include <backend/stores/storefactory.h>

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

void CloudDatabasePlugin::handle(const engine::MethodCall &call,
                                 const engine::MethodResponder &responder)
{
    try {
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
        const ValueMap data = DatabaseWire::map(args, QStringLiteral("data"));
        store()->set(DatabaseWire::text(args, QStringLiteral("path")), data);
        return {};
    }
    if (method == QLatin1String("update")) {
        const ValueMap data = DatabaseWire::map(args, QStringLiteral("data"));
        store()->update(DatabaseWire::text(args, QStringLiteral("path")), data);
        return {};
    }
    if (method == QLatin1String("delete")) {
        store()->remove(DatabaseWire::text(args, QStringLiteral("path")));
        return {};
    }
    if (method == QLatin1String("get"))
        return DatabaseWire::encodeDocument(
            store()->get(DatabaseWire::text(args, QStringLiteral("path"))));
    if (method == QLatin1String("query"))
        return DatabaseWire::encodeResult(store()->query(DatabaseWire::decodeQuery(args)));
    if (method == QLatin1String("newId"))
        return backend::AbstractDocumentStore::newId();
    if (method == QLatin1String("openQuery"))
        return ValueMap{{QStringLiteral("channel"), openQueryChannel()}};
    if (method == QLatin1String("closeQuery")) {
        const QString channel = DatabaseWire::text(args, QStringLiteral("channel"));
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
            if (it != m_streams.end() && !it->second.liveQuery)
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
    try {
        const backend::DocumentQuery query = DatabaseWire::decodeQuery(arguments);
        std::shared_ptr<backend::AbstractDocumentStore> documents = store();
        it->second.liveQuery = documents->subscribe(
            query,
            [sink](const backend::QueryResult &result) {
                sink.success(DatabaseWire::encodeResult(result));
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
}

void CloudDatabasePlugin::closeQueryChannel(const QString &channel)
{
    m_streams.erase(channel);
    if (m_messenger)
        engine::EventChannel(m_messenger, channel).setStreamHandler({});
}

} // namespace qv::plugins
