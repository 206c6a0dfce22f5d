#pragma once

#include "deploymentsettings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace qv::deployment {

/// Finds, reads and, on first start, creates the deployment settings file.
///
/// Lookup order: the file named by the environment variable QUORVEL_DEPLOYMENT; "deployment.json"
/// in the "data" folder beside the executable; "quorvel/deployment.json" in the user's
/// configuration folder. When none exists, a fresh file is written at the last place, readable
/// and writable by the user only, with a new random document key. An existing file is never
/// rewritten, not even when it cannot be read, with one exception: a local stand-in that finds
/// the loopback port of its addresses taken listens on a free port, and moveLocalService() moves
/// those addresses to it, so that every later load names where the stand-in runs. Addresses of
/// real (not loopback) services are never changed.
///
/// The file is one JSON object:
///     { "clientOptions": { "apiKey": "...", "appId": "...", "messagingSenderId": "...",
///                          "projectId": "...", "authDomain": "...", "storageBucket": "...",
///                          "measurementId": "..." },
///       "backend": { "kind": "embedded", "dataFolder": "<absolute, or relative to the file>",
///                    "mailLinkPort": 8792 },
///       (with "kind": "server" also "serverUrl": "wss://host:port" and optionally "caFile")
///       "documentKey": "<32 bytes in base64>",
///       "documentKeyCheck": "<8 hex digits of a digest of the key>",
///       "payment": { "createSubscriptionUrl": "...", "updateSubscriptionUrl": "...",
///                    "cancelSubscriptionUrl": "...", "customerPortalUrl": "...",
///                    "checkoutSuccessUrl": "...", "checkoutCancelUrl": "...",
///                    "portalReturnUrl": "..." },
///       "conversionServiceUrl": "..." }
/// Every member is required but "mailLinkPort" (0, any free port, when missing) and
/// "documentKeyCheck": files written before it existed load without it, and a key that does not
/// match it is refused. The kind "postgres" also needs "connection" in "backend", the database's
/// libpq connection string.
class DeploymentSettingsFile
{
public:
    static QString environmentVariable() { return QStringLiteral("QUORVEL_DEPLOYMENT"); }

    /// The places looked at, in order (the environment entry only when the variable is set).
    /// applicationFolder stands for the executable's folder; empty means the running one's.
    static QStringList candidatePaths(const QString &applicationFolder = {});
    /// Where a fresh file is written on first start.
    static QString userFilePath();
    /// The file load() reads, or creates when none exists: what a failed load is about.
    static QString locate(const QString &applicationFolder = {});

    /// Loads the first file that exists, or creates the user's file. Returns nothing and sets
    /// error (when given) if the file found is malformed or the new one cannot be written.
    static std::optional<DeploymentSettings> load(QString *error = nullptr)
    {
        return load(QString(), error);
    }
    static std::optional<DeploymentSettings> load(const QString &applicationFolder, QString *error);

    /// Reads one file; nothing on a missing or malformed file.
    static std::optional<DeploymentSettings> read(const QString &path, QString *error = nullptr);

    /// Settings for a new deployment on this machine: a fresh random document key, the data
    /// folder under the user's data location and loopback addresses of the local emulators.
    static DeploymentSettings createDefault();

    /// Writes settings to a new file at path (owner read/write only); refuses to overwrite.
    static bool writeNew(const QString &path, const DeploymentSettings &settings,
                         QString *error = nullptr);

    /// Whether url names this machine (localhost or a loopback address): only such an address is
    /// a local stand-in's to serve.
    static bool isLoopback(const QUrl &url);

    /// The local stand-ins, each named by the address it serves first.
    enum class LocalService
    {
        PaymentBackend,    ///< createSubscriptionUrl and the payment addresses on its host and port
        ConversionService, ///< conversionServiceUrl
    };

    /// Moves service's addresses to port, the one its stand-in listens on: in settings and, when
    /// they came from a file (sourceFile), in that file, replaced atomically with its permissions
    /// and every other member kept. Returns false and sets error (when given), changing neither,
    /// when the service's address is not loopback or the file cannot be rewritten.
    static bool moveLocalService(DeploymentSettings &settings, LocalService service, quint16 port,
                                 QString *error = nullptr);

    static QJsonObject toJson(const DeploymentSettings &settings);
    static std::optional<DeploymentSettings> fromJson(const QJsonObject &json,
                                                      QString *error = nullptr);
};

} // namespace qv::deployment
