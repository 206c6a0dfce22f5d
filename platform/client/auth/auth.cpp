#include "auth.h"

#include <client/core/backendcall.h>
#include <client/core/clientbinding.h>
#include <engine/eventchannel.h>

namespace qv::client {

namespace {

const QString plugin = QStringLiteral("auth");
const QString channel = QStringLiteral("quorvel/auth");

// A user without an id is no user: the answer names nobody.
std::optional<AuthUser> userFromValue(const Value &value)
{
    if (!value.isMap())
        return std::nullopt;
    const ValueMap &map = value.toMap();
    AuthUser user{map.value(QStringLiteral("uid")).toString(),
                  map.value(QStringLiteral("email")).toString(),
                  map.value(QStringLiteral("emailVerified")).toBool()};
    if (user.uid.isEmpty())
        return std::nullopt;
    return user;
}

Value userArguments(const AuthUser &user)
{
    return ValueMap{{QStringLiteral("uid"), user.uid}};
}

} // namespace

Auth &Auth::instance()
{
    static Auth auth;
    return auth;
}

Auth::~Auth() = default;

void Auth::bind() const
{
    engine::BinaryMessenger *messenger = ClientBinding::messenger();
    if (messenger == m_messenger && (m_stateStream || !messenger))
        return;
    m_stateStream.reset();
    m_current.reset();
    m_messenger = messenger;
    if (!messenger)
        return;
    const engine::EventChannel stateChannel(messenger, QStringLiteral("quorvel/auth/state"));
    engine::EventCallbacks callbacks;
    QPointer<const Auth> self(this);
    callbacks.onEvent = [self](const Value &event) {
        if (self)
            self->setCurrent(userFromValue(event));
    };
    m_stateStream = stateChannel.listen(Value(), callbacks);
}

void Auth::setCurrent(const std::optional<AuthUser> &user) const
{
    if (m_current == user)
        return;
    m_current = user;
    emit const_cast<Auth *>(this)->currentUserChanged();
}

std::optional<AuthUser> Auth::currentUser() const
{
    bind();
    return m_current;
}

QCoro::Task<AuthUser> Auth::createUser(QString email, QString password, bool signIn)
{
    bind();
    ValueMap map;
    map.insert(QStringLiteral("email"), email);
    map.insert(QStringLiteral("password"), password);
    map.insert(QStringLiteral("signIn"), signIn);
    const Value arguments = map;
    const Value answer =
        co_await callBackend(plugin, channel, QStringLiteral("createUser"), arguments);
    const auto user = userFromValue(answer);
    if (!user)
        co_return AuthUser{};
    if (signIn)
        setCurrent(user);
    co_return *user;
}

QCoro::Task<AuthUser> Auth::signInWithEmailAndPassword(QString email, QString password)
{
    bind();
    ValueMap map;
    map.insert(QStringLiteral("email"), email);
    map.insert(QStringLiteral("password"), password);
    const Value arguments = map;
    const Value answer = co_await callBackend(plugin, channel, QStringLiteral("signIn"), arguments);
    const auto user = userFromValue(answer);
    if (!user)
        co_return AuthUser{};
    setCurrent(user);
    co_return *user;
}

QCoro::Task<AuthUser> Auth::createUserWithEmailAndPassword(QString email, QString password)
{
    co_return co_await createUser(std::move(email), std::move(password), true);
}

QCoro::Task<AuthUser> Auth::createUserWithoutSignIn(QString email, QString password)
{
    co_return co_await createUser(std::move(email), std::move(password), false);
}

QCoro::Task<void> Auth::sendEmailVerification(AuthUser user)
{
    bind();
    const Value arguments = userArguments(user);
    co_await callBackend(plugin, channel, QStringLiteral("sendEmailVerification"), arguments);
}

QCoro::Task<void> Auth::sendPasswordResetEmail(QString email)
{
    bind();
    const Value arguments = ValueMap{{QStringLiteral("email"), email}};
    co_await callBackend(plugin, channel, QStringLiteral("sendPasswordResetEmail"), arguments);
}

QCoro::Task<void> Auth::updatePassword(QString newPassword)
{
    bind();
    const Value arguments = ValueMap{{QStringLiteral("password"), newPassword}};
    co_await callBackend(plugin, channel, QStringLiteral("updatePassword"), arguments);
}

QCoro::Task<void> Auth::deleteUser(AuthUser user)
{
    bind();
    const Value arguments = userArguments(user);
    co_await callBackend(plugin, channel, QStringLiteral("deleteUser"), arguments);
    if (m_current && m_current->uid == user.uid)
        setCurrent(std::nullopt);
}

QCoro::Task<void> Auth::signOut()
{
    bind();
    co_await callBackend(plugin, channel, QStringLiteral("signOut"));
    setCurrent(std::nullopt);
}

QCoro::Task<std::optional<AuthUser>> Auth::reload()
{
    bind();
    const Value answer = co_await callBackend(plugin, channel, QStringLiteral("reload"));
    const auto user = userFromValue(answer);
    setCurrent(user);
    co_return user;
}

} // namespace qv::client
