/*
 * Exposes account operations over a method channel and pushes the signed-in user over an event
 * channel. Each call is first checked against the known method names. It then goes to a remote
 * backend when the default app has one; otherwise it runs on an AuthService built lazily for the
 * current app. State reaches listeners through publishState, which drops inactive sinks and sends
 * the current user to the rest. publishState runs on a user change in the service, on the end of a
 * remote session, and on session changes made while answering remote calls.
 */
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
#include <plugins/remote/remotebackend.h>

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
using qv::engine::MethodResult;
using qv::plugins::RemoteBackend;

// Turns an optional account into a map with uid, email and emailVerified, or an empty Value when
// no one is signed in.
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
            // The sink is kept before its first value is sent, so later changes reach it; inactive
            // sinks leave only when pruned.
            m_sinks.append(sink);
            // A new listener gets the current state at once. That is the remote session's user
            // when a remote backend exists, otherwise the local service's user. It is empty when
            // no service can be made.
            if (RemoteBackend *remote = this->remote()) {
                sink.success(remote->session().user());
                return std::nullopt;
            }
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
        // Both handlers capture this, so they are cleared before the plugin goes away.
        m_channel.setMethodCallHandler({});
        m_stateChannel.setStreamHandler({});
    }

private:
    // The service of the current backend app, created on first use and replaced when the app
    // is (tests start afresh on new data folders).
    AuthService *service(BackendFailure *failure)
    {
        // The cached service is returned while the default app is unchanged. A different app, or a
        // reset that cleared the cache, leads to a new account store and service.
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
        // Store opening and service creation share openError, so whichever step fails supplies the
        // message that is logged and returned as an internal error.
        auto store = qv::backend::StoreFactory::accounts(app->settings(), &openError);
        if (store)
            m_service = AuthService::create(app, std::move(store), &openError);
        if (!m_service) {
            qCWarning(lcAuthPlugin).noquote() << openError;
            if (failure)
                *failure = qv::backend::authfailures::internalError(openError);
            return nullptr;
        }
        // On reset the service is dropped and the app forgotten, so the next call builds afresh on
        // the new data.
        connect(app, &BackendApp::aboutToReset, this, [this] {
            m_service.reset();
            m_app = nullptr;
        });
        connect(m_service.get(), &AuthService::currentUserChanged, this,
                &AuthenticationPlugin::publishState);
        return m_service.get();
    }

    // The remote backend of a server deployment, followed so that a session the server ended
    // shows as a sign-out.
    RemoteBackend *remote()
    {
        RemoteBackend *backend = RemoteBackend::of(BackendApp::defaultApp());
        // sessionEnded is connected once per distinct backend. m_remote is a QPointer, so a
        // destroyed backend sets it back to null and a new one gets connected again.
        if (backend && backend != m_remote) {
            m_remote = backend;
            connect(backend, &RemoteBackend::sessionEnded, this,
                    &AuthenticationPlugin::publishState);
        }
        return backend;
    }

    void publishState()
    {
        // Inactive sinks are pruned first, so the state goes only to listeners still listening.
        pruneSinks();
        RemoteBackend *backend = remote();
        // With a remote backend, its session's user is sent. Otherwise only an existing service is
        // read, without creating one, and the state is empty when none exists.
        const Value state = backend
                                ? backend->session().user()
                                : userValue(m_service ? m_service->currentUser() : std::nullopt);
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
        // Unknown names are refused before any backend work, so such a call never creates the
        // service or contacts the server.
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
        if (RemoteBackend *backend = remote()) {
            forward(backend, call, r);
            return;
        }
        BackendFailure failure;
        AuthService *auth = service(&failure);
        // A missing app or a failed store opening is reported with the failure that service()
        // filled in.
        if (!auth) {
            fail(r, failure);
            return;
        }
        const Value &args = call.arguments;
        const QString &method = call.method;
        // Every listed name but signOut has its own branch, so the final else is signOut.
        // createUser also signs in only when the signIn argument is true.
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

    // A call of a server deployment: the server answers, and the session it hands out or ends
    // is kept here for the next start.
    void forward(RemoteBackend *backend, const MethodCall &call, const MethodResponder &r)
    {
        const QString method = call.method;
        // currentUser is answered from the kept session without a round trip to the server.
        if (method == QLatin1String("currentUser")) {
            r.success(backend->session().user());
            return;
        }
        // The answer arrives later, so the plugin and backend are held by QPointer. If either is
        // gone, the server's result is passed through as it came, without touching the session.
        const QPointer<AuthenticationPlugin> self(this);
        const QPointer<RemoteBackend> session(backend);
        // The uid is read now so answerRemote can tell whether a deletion hit the signed-in
        // account.
        const QString uid = call.arguments.toMap().value(QStringLiteral("uid")).toString();
        backend->call(QStringLiteral("quorvel/auth"), method, call.arguments,
                      [self, session, method, uid, r](const MethodResult &result) {
                          if (self && session)
                              self->answerRemote(*session, method, uid, result, r);
                          else if (result.isError())
                              r.error(result.error().code, result.error().message);
                          else
                              r.success(result.value());
                      });
    }

    void answerRemote(RemoteBackend &backend, const QString &method, const QString &uid,
                      const MethodResult &result, const MethodResponder &r)
    {
        const bool signOut = method == QLatin1String("signOut");
        // A sign-out goes on even when the server answered with an error, so the kept session is
        // cleared either way.
        if (result.isError() && !signOut) {
            r.error(result.error().code, result.error().message);
            return;
        }
        const qv::ValueMap &answer = result.value().toMap();
        const Value currentUid = backend.session().user().toMap().value(QStringLiteral("uid"));
        const QByteArray token = answer.value(QStringLiteral("token")).toBytes();
        bool changed = false;
        if (!token.isEmpty()) {
            // Sign-in, account creation with sign-in and a password change hand out a session.
            backend.session().store(token, answer.value(QStringLiteral("user")));
            changed = true;
        } else if (signOut ||
                   (method == QLatin1String("deleteUser") && currentUid.toString() == uid)) {
            // Only a sign-out or deleting the signed-in uid clears the session. Deleting uid "b"
            // while "a" is signed in keeps it.
            backend.session().clear();
            changed = true;
        } else if (method == QLatin1String("reload")) {
            // As the embedded service, a reload tells the state's listeners again.
            backend.session().updateUser(result.value());
            changed = true;
        }
        // Listeners are told only when the session changed, and before the caller gets its answer.
        if (changed)
            publishState();
        // These three answer with the user, or nothing for a password change, rather than the
        // whole server map, so the token stays in the kept session.
        if (method == QLatin1String("createUser") || method == QLatin1String("signIn") ||
            method == QLatin1String("updatePassword"))
            r.success(method == QLatin1String("updatePassword")
                          ? Value()
                          : answer.value(QStringLiteral("user")));
        else
            r.success(result.value());
    }

    qv::engine::MethodChannel m_channel;
    qv::engine::EventChannel m_stateChannel;
    // The remote backend last connected for sessionEnded; remote() compares against it to avoid
    // connecting twice.
    QPointer<RemoteBackend> m_remote;
    // The app the cached service belongs to; a different default app invalidates the service.
    QPointer<BackendApp> m_app;
    std::unique_ptr<AuthService> m_service;
    // Listeners of the state channel, pruned on cancel and before each broadcast.
    QList<EventSink> m_sinks;
};

} // namespace

void registerAuthenticationPlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<AuthenticationPlugin>(registrar->messenger()));
}
