#pragma once

#include "authuser.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace qv::engine {
class BinaryMessenger;
class EventSubscription;
} // namespace qv::engine

namespace qv::client {

/// The authentication client of the default app (plugin "quorvel/auth").
///
/// Every call throws BackendError with the client name "auth" when the service refuses, so
/// text() reads "[auth/weak-password] Password should be at least 6 characters", and with the
/// code "unavailable" when no backend answers. An answer that names no user (the sign-in and
/// the two account creations) gives a user with an empty uid and leaves currentUser() as it is.
///
/// currentUser() answers at once from a cache that the client keeps in step with the service:
/// every call's answer updates it, and from its first use the client listens to the service's
/// auth-state stream, which sends the signed-in user at once and after every change (a sign-in
/// kept from an earlier run, an address verified through a mail link). Code that needs the
/// remembered sign-in right at start awaits reload() once after initialising the app.
class Auth : public QObject
{
    Q_OBJECT
public:
    static Auth &instance();
    ~Auth() override;

    std::optional<AuthUser> currentUser() const;

    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password);
    /// Creates the account and signs it in.
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password);
    /// Creates the account and leaves the signed-in user as it is (creating a guest).
    QCoro::Task<AuthUser> createUserWithoutSignIn(QString email, QString password);
    /// Needs user to be signed in here or created by this client.
    QCoro::Task<void> sendEmailVerification(AuthUser user);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    /// Changes the current user's password; "no-current-user" when nobody is signed in.
    QCoro::Task<void> updatePassword(QString newPassword);
    /// Deletes the account; needs user to be signed in here or created by this client.
    QCoro::Task<void> deleteUser(AuthUser user);
    QCoro::Task<void> signOut();
    /// The current user read afresh from the service.
    QCoro::Task<std::optional<AuthUser>> reload();

signals:
    void currentUserChanged();

private:
    Auth() = default;
    /// Follows the ClientBinding messenger: a new one (a new engine, a new test) starts with an
    /// empty cache and a new state stream.
    void bind() const;
    void setCurrent(const std::optional<AuthUser> &user) const;
    QCoro::Task<AuthUser> createUser(QString email, QString password, bool signIn);

    mutable QPointer<engine::BinaryMessenger> m_messenger;
    mutable std::unique_ptr<engine::EventSubscription> m_stateStream;
    mutable std::optional<AuthUser> m_current;
};

} // namespace qv::client
