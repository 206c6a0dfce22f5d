#pragma once

#include "backendclientoptions.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace qv::deployment {

/// Everything one deployment of the application is configured with, read from one JSON file
/// (see DeploymentSettingsFile). Holds the document key: never log or show a value of this type.
struct DeploymentSettings
{
    /// The default backend kind: the backend embedded in the native side, on the data folder.
    static QString embeddedBackendKind() { return QStringLiteral("embedded"); }
    /// The backend's stores in a PostgreSQL database that this process opens itself.
    static QString postgresBackendKind() { return QStringLiteral("postgres"); }
    /// A quorvel-server reached over the network at serverUrl.
    static QString serverBackendKind() { return QStringLiteral("server"); }

    BackendClientOptions clientOptions;
    QString backendKind = embeddedBackendKind();
    /// Where the embedded backend keeps its databases, mails and objects (on the "postgres"
    /// kind only the mails and the signed-in session; with a server, the client's session).
    QString dataFolder;
    /// The "postgres" kind's libpq connection string ("host=/run/db dbname=quorvel ...").
    /// It may hold a password: never log or show it (a passfile keeps it out of here).
    QString databaseConnection;
    /// The server's "wss://" address (backend kind "server").
    QUrl serverUrl;
    /// A PEM file of the certificate authority that signed the server's certificate, when it is
    /// a private one; empty: the system's authorities.
    QString serverCaFile;
    /// The 32-byte key that encrypts documents (base64 in the file).
    QByteArray documentKey;

    /// The payment back end's functions.
    QUrl createSubscriptionUrl;
    QUrl updateSubscriptionUrl;
    QUrl cancelSubscriptionUrl;
    QUrl customerPortalUrl;

    /// Where the payment pages send the user back to.
    QUrl checkoutSuccessUrl;
    QUrl checkoutCancelUrl;
    QUrl portalReturnUrl;

    /// The document conversion service.
    QUrl conversionServiceUrl;

    /// Loopback port of the page that mail links open; 0 picks a free port.
    quint16 mailLinkPort = 0;

    /// Whether the embedded backend also runs the local stand-ins of the payment back end and
    /// the conversion service at the loopback addresses above.
    bool startLocalServices = false;

    /// The file these settings came from (empty when built in memory).
    QString sourceFile;
};

} // namespace qv::deployment
