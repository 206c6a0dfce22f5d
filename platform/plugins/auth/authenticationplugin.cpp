#include "authenticationplugin.h"

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <backend/auth/authfailures.h>
#include <backend/auth/authservice.h>
#include <backend/core/backendapp.h>
#include <backend/stores/storefactory.h>
#include <engine/eventchannel.h>
#include <engine/methodchannel.h>
#include <memory>

Q_LOGGING_CATEGORY(lcAuthPlugin, "quorvel.plugins.auth")

namespace {

using qv::Value;
using qv::ValueMap;
using qv::backend::AuthAccount;
using qv::backend::AuthService;
using qv::backend::BackendApp;
using qv::backend::BackendFailure;
using qv::engine::EventSink;
using qv::engine::MethodCall;
using qv::engine::MethodResponder;

Value userValue(const std::optional<AuthAccount> &account)
{
    if (!account)
        return {};
    ValueMap map;
    map.insert(QStringLiteral("uid"), account->uid);
    map.insert(QStringLiteral("email"), account->email);
    map.insert(QStringLiteral("emailVerified"), account->emailVerified);
    return map;
}

QString text(const Value &arguments, const char *key)
{
    return arguments.toMap().value(QLatin1String(key)).toString();
}

class AuthenticationPlugin : public QObject
{
public:
    explicit AuthenticationPlugin(qv::engine::BinaryMessenger *messenger)
        : m_channel(messenger, QStringLiteral("quorvel/auth"))
        , m_stateChannel(messenger, QStringLiteral("quorvel/auth/state"))
    {
        m_channel.setMethodCallHandler(
            [this](const MethodCall &call, const MethodResponder &r) { handle(call, r); });
        qv::engine::StreamHandler handler;
        handler.onListen = [this](const Value &,
                                  const EventSink &sink) -> std::optional<qv::engine::MethodError> {
            m_sinks.append(sink);
            AuthService *auth = service(nullptr);
            sink.success(userValue(auth ? auth->currentUser() : std::nullopt));
            return std::nullopt;
        };
        handler.onCancel = [this](const Value &) {
            pruneSinks();
        };
        m_stateChannel.setStreamHandler(handler);
    }

    ~AuthenticationPlugin() override
    {
        m_channel.setMethodCallHandler({});
        m_stateChannel.setStreamHandler({});
    }

private:
    // The service of the current backend app, created on first use and replaced when the app
    // is (tests start afresh on new data folders).
    AuthService *service(BackendFailure *failure)
    {
        BackendApp *app = BackendApp::defaultApp();
        if (!app) {
            if (failure)
                *failure = {QStringLiteral("no-app"),
                            QStringLiteral("The default backend app has not been initialised; "
                                           "initialise it before using authentication.")};
            return nullptr;
        }
        if (m_service && m_app == app)
            return m_service.get();
        m_service.reset();
        m_app = app;
        QString openError;
        auto store = qv::backend::StoreFactory::accounts(app->settings(), &openError);
        if (store)
            m_service = AuthService::create(app, std::move(store), &openError);
        if (!m_service) {
            qCWarning(lcAuthPlugin).noquote() << openError;
            if (failure)
                *failure = qv::backend::authfailures::internalError(openError);
            return nullptr;
        }
        connect(app, &BackendApp::aboutToReset, this, [this] {
            m_service.reset();
            m_app = nullptr;
        });
        connect(m_service.get(), &AuthService::currentUserChanged, this,
                &AuthenticationPlugin::publishState);
        return m_service.get();
    }

    void publishState()
    {
        pruneSinks();
        const Value state = userValue(m_service ? m_service->currentUser() : std::nullopt);
        for (const EventSink &sink : std::as_const(m_sinks))
            sink.success(state);
    }

    void pruneSinks()
    {
        m_sinks.removeIf([](const EventSink &sink) { return !sink.isActive(); });
    }

    static void fail(const MethodResponder &responder, const BackendFailure &failure)
    {
        responder.error(failure.code, failure.message);
    }

    template<typename T>
    static void answerUser(const MethodResponder &responder, const qv::backend::Result<T> &result)
    {
        if (!result)
            fail(responder, result.failure());
        else
            responder.success(userValue(result.value()));
    }

    static void answer(const MethodResponder &responder, const qv::backend::Result<void> &result)
    {
        if (!result)
            fail(responder, result.failure());
        else
            responder.success();
    }

    void handle(const MethodCall &call, const MethodResponder &r)
    {
        static const QStringList methods = {QStringLiteral("createUser"),
                                            QStringLiteral("signIn"),
                                            QStringLiteral("currentUser"),
                                            QStringLiteral("reload"),
                                            QStringLiteral("sendEmailVerification"),
                                            QStringLiteral("sendPasswordResetEmail"),
                                            QStringLiteral("updatePassword"),
                                            QStringLiteral("deleteUser"),
                                            QStringLiteral("signOut")};
        if (!methods.contains(call.method)) {
            r.notImplemented();
            return;
        }
        BackendFailure failure;
        AuthService *auth = service(&failure);
        if (!auth) {
            fail(r, failure);
            return;
        }
        const Value &args = call.arguments;
        const QString &method = call.method;
        if (method == QLatin1String("createUser"))
            answerUser(r, auth->createUser(text(args, "email"), text(args, "password"),
                                           args.toMap().value(QStringLiteral("signIn")).toBool()));
        else if (method == QLatin1String("signIn"))
            answerUser(r, auth->signIn(text(args, "email"), text(args, "password")));
        else if (method == QLatin1String("currentUser"))
            r.success(userValue(auth->currentUser()));
        else if (method == QLatin1String("reload"))
            answerUser(r, auth->reload());
        else if (method == QLatin1String("sendEmailVerification"))
            answer(r, auth->sendEmailVerification(text(args, "uid")));
        else if (method == QLatin1String("sendPasswordResetEmail"))
            answer(r, auth->sendPasswordResetEmail(text(args, "email")));
        else if (method == QLatin1String("updatePassword"))
            answer(r, auth->updatePassword(text(args, "password")));
        else if (method == QLatin1String("deleteUser"))
            answer(r, auth->deleteUser(text(args, "uid")));
        else
            answer(r, auth->signOut());
    }

    qv::engine::MethodChannel m_channel;
    qv::engine::EventChannel m_stateChannel;
    QPointer<BackendApp> m_app;
    std::unique_ptr<AuthService> m_service;
    QList<EventSink> m_sinks;
};

} // namespace

void registerAuthenticationPlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<AuthenticationPlugin>(registrar->messenger()));
}
