#pragma once

#include "connectionsession.h"

#include <QFuture>
#include <backend/auth/authaccount.h>
#include <optional>
#include <value/value.h>

namespace qv::server {

class ServerContext;

/// Serves channel "quorvel/auth" for one connection: account creation and sign-in hand out a
/// session token and make the connection act as that account; "resume" does so again with a
/// token from an earlier connection. The other calls ("currentUser", "reload",
/// "sendEmailVerification", "sendPasswordResetEmail", "updatePassword", "deleteUser",
/// "signOut", "signInService") answer as the embedded service does.
class AuthHandler
{
public:
    /// A sign-in whose password is checked on a worker thread; finishSignIn() completes it.
    struct PendingSignIn
    {
        QFuture<bool> check;
        backend::AuthAccount account;
        QString email;
    };
    struct Answer
    {
        Value value;
        /// A mail on its way; the call is answered once it is out (nothing: delivered).
        std::optional<QFuture<std::optional<QString>>> mail;
        std::optional<PendingSignIn> signIn = std::nullopt;
    };

    explicit AuthHandler(ServerContext &context);

    /// Throws backend::DatabaseError with the service's codes and messages. Unless mayWait, a
    /// call that needs a worker or a mail is refused with "resource-exhausted" before it
    /// changes anything.
    Answer call(ConnectionSession &session, const QString &method, const Value &arguments,
                bool mayWait);

    /// Signs the connection in when the password matched; throws "wrong-password" otherwise.
    Value finishSignIn(ConnectionSession &session, const PendingSignIn &signIn, bool matched);

    static Value userValue(const backend::AuthAccount &account);

private:
    Value signedIn(ConnectionSession &session, const backend::AuthAccount &account);
    bool mayManage(const ConnectionSession &session, const QString &uid) const;
    Answer sendActionMail(const backend::AuthAccount &account, bool verify);

    ServerContext &m_context;
};

} // namespace qv::server
