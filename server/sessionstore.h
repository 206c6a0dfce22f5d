#pragma once

#include "principal.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>
#include <optional>

namespace qv::backend {
class AbstractDocumentStore;
}

namespace qv::server {

/// The sessions of every server process, kept in the shared document store under "_sessions"
/// (out of every client's reach): a session is a bearer token of 32 random bytes that the client
/// holds and the server knows only by its SHA-256 hash, with its account and expiry.
///
/// Every call throws backend::DatabaseError when the store fails.
class SessionStore
{
public:
    using Clock = std::function<QDateTime()>;

    SessionStore(backend::AbstractDocumentStore &store, qint64 lifetimeSeconds, Clock clock = {});

    /// A new session for the account; returns the token to hand to the client.
    QByteArray open(const QString &uid, const QString &email);
    /// The account of a valid, unexpired token; an expired one is removed.
    std::optional<Principal> resume(const QByteArray &token);
    /// Ends one session (sign-out).
    void close(const QByteArray &token);
    /// Ends every session of the account (password change, deletion).
    void closeAll(const QString &uid);

    static constexpr int tokenBytes = 32;

private:
    QString pathOf(const QByteArray &token) const;
    QDateTime now() const;

    backend::AbstractDocumentStore &m_store;
    qint64 m_lifetimeSeconds;
    Clock m_clock;
};

} // namespace qv::server
