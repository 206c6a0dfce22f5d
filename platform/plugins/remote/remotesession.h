#pragma once

#include <QByteArray>
#include <QString>
#include <value/value.h>

namespace qv::plugins {

/// The session this computer holds with a quorvel-server: its bearer token and the signed-in
/// user as last known, kept in the file "server-session" of the data folder (readable by the
/// user only), where the embedded backend keeps who is signed in, so a restart stays signed in.
class RemoteSession
{
public:
    explicit RemoteSession(const QString &dataFolder);

    const QByteArray &token() const { return m_token; }
    /// {"uid", "email", "emailVerified"}, or null when nobody is signed in.
    const Value &user() const { return m_user; }

    /// Keeps a new token (when not empty) and user; returns false when the file cannot be
    /// written (the session then lasts for this run only).
    bool store(const QByteArray &token, const Value &user);
    /// Keeps the user (a reload, a verification) with the token as it is.
    bool updateUser(const Value &user);
    bool clear();

private:
    bool save();

    QString m_file;
    QByteArray m_token;
    Value m_user;
};

} // namespace qv::plugins
