#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv::server {

/// The settings of one quorvel-server process, read from one JSON file. Holds secrets (the
/// database connection string may carry a password; the SMTP password; the service credential):
/// never log or show a value of this type.
///
///     { "listen": { "address": "0.0.0.0", "port": 8443 },
///       "tls": { "certificate": "server.crt", "key": "server.key" },
///       "database": "host=/run/postgresql dbname=quorvel",
///       "mail": { "smtpUrl": "smtps://mail.example.org:465", "user": "...", "password": "...",
///                 "from": "quorvel <noreply@example.org>", "outboxFolder": "outbox" },
///       "mailLinks": { "address": "127.0.0.1", "port": 8444,
///                      "publicUrl": "https://quorvel.example.org/auth/action" },
///       "serviceCredential": "<long random text>",
///       "accountsTrigger": { "url": "http://127.0.0.1:8790/emulator/accounts",
///                            "key": "<long random text>" },
///       "sessionLifetimeDays": 30, "sessionCheckSeconds": 10,
///       "connections": { "keepaliveSeconds": 20, "idleTimeoutSeconds": 60,
///                        "maxUnsentBytes": 33554432, "maxUploadBytes": 2147483648 } }
/// Relative file names are relative to the settings file. "mail.smtpUrl" empty or missing:
/// mails go to the outbox folder. "serviceCredential" missing: no payment back end may write.
/// "accountsTrigger": the payment back end's address that hears of every new account (so that it
/// writes the customer record), with the bearer key it expects; missing: nobody is told.
/// "connections" bounds what one client may hold: a connection that sends nothing (not even the
/// answer to a keepalive ping) for the idle timeout is dropped, as is one that leaves more than
/// maxUnsentBytes of answers unread; an upload larger than maxUploadBytes is refused.
struct ServerSettings
{
    QHostAddress listenAddress = QHostAddress::Any;
    quint16 port = 8443;
    QString certificateFile;
    QString keyFile;
    QString databaseConnection;

    QUrl smtpUrl;
    QString smtpUser;
    QString smtpPassword;
    QString mailFrom = QStringLiteral("quorvel <noreply@quorvel.localhost>");
    QString outboxFolder;

    QHostAddress mailLinkAddress = QHostAddress::LocalHost;
    quint16 mailLinkPort = 0;
    /// The address the mail links start with; empty: the page's own loopback address.
    QUrl mailLinkPublicUrl;

    QString serviceCredential;
    QUrl accountsTriggerUrl;
    QByteArray accountsTriggerKey;
    /// The settings file's folder, where the server keeps what it writes besides mails.
    QString stateFolder;
    qint64 sessionLifetimeSeconds = 30 * 24 * 3600;
    /// How long a connection acts on its session before asking the store again whether it is
    /// still valid (signed out, password changed or account deleted elsewhere).
    qint64 sessionCheckMs = 10 * 1000;

    /// A connection silent for this long is pinged.
    qint64 keepaliveMs = 20 * 1000;
    /// A connection silent for this long (no frame, no answer to the pings) is dropped.
    qint64 idleTimeoutMs = 60 * 1000;
    qint64 maxUnsentBytes = 32 * 1024 * 1024;
    qint64 maxUploadBytes = qint64(2) * 1024 * 1024 * 1024;

    /// Reads the file; nothing and the reason in error when it is missing or malformed.
    static std::optional<ServerSettings> read(const QString &path, QString *error = nullptr);
};

} // namespace qv::server
