/*
 * Finds, creates, parses and writes the JSON file that configures a deployment. load() picks a
 * path with locate() and reads an existing file through read(). Otherwise it builds default
 * settings with a new random document key, writes them with writeNew() and reads the file back, so
 * a new file passes the same checks as an old one. fromJson() and toJson() share the field tables
 * below, which map JSON names to struct members. moveLocalService() moves the local payment or
 * conversion service to another port, in both the settings and the file. Every step that can fail
 * reports the failure through an optional error string.
 */
#include "deploymentsettingsfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <openssl/rand.h>

// Only the path of a newly created file is logged here, never a settings value.
Q_LOGGING_CATEGORY(lcDeployment, "quorvel.deployment")

namespace qv::deployment {

namespace {

// The document key length in bytes. It is used when a key is generated and when a key is loaded.
// In base64 it is 44 characters.
constexpr int documentKeySize = 32;

// Callers may pass null when they do not want the message. A later failure overwrites earlier
// text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Converts the field names in the tables below, which are plain ASCII literals.
QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The loopback ports of the local payment and conversion emulators; one found taken at start is
// replaced by a free one (see moveLocalService).
constexpr int paymentEmulatorPort = 8790;
constexpr int conversionEmulatorPort = 8791;
// Unlike the two service ports, this port is never moved by moveLocalService.
constexpr quint16 mailLinkPort = 8792;

QUrl loopback(int port, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(path);
    return url;
}

// Fills the key from OpenSSL's random generator. On failure it returns an empty array, which
// load() catches with its size check.
QByteArray randomKey()
{
    QByteArray key(documentKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), documentKeySize) != 1)
        return {};
    return key;
}

// A short digest of the key, written beside it: a key changed by hand or by damage would still
// decode as a valid key and encrypt new uploads that nobody else can read. Eight hex digits
// catch a changed character with certainty short of one in four billion and tell nothing of the
// key itself.
QString keyCheck(const QByteArray &key)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("quorvel document key check\0"));
    hash.addData(key);
    // The first 4 bytes of the SHA-256 digest become 8 lowercase hex digits. Because the fixed
    // prefix is hashed before the key, the result differs from a plain hash of the key.
    return QString::fromLatin1(hash.result().first(4).toHex());
}

// Pairs a JSON member name with a pointer to the QUrl member it fills. Reading, writing and moving
// the payment addresses all walk this one list.
struct UrlField
{
    const char *name;
    QUrl DeploymentSettings::*member;
};

// fromJson checks these fields in this order and rewriteAddresses moves them in this order. In
// both, the first bad field stops the work.
constexpr UrlField paymentFields[] = {
    {"createSubscriptionUrl", &DeploymentSettings::createSubscriptionUrl},
    {"updateSubscriptionUrl", &DeploymentSettings::updateSubscriptionUrl},
    {"cancelSubscriptionUrl", &DeploymentSettings::cancelSubscriptionUrl},
    {"customerPortalUrl", &DeploymentSettings::customerPortalUrl},
    {"checkoutSuccessUrl", &DeploymentSettings::checkoutSuccessUrl},
    {"checkoutCancelUrl", &DeploymentSettings::checkoutCancelUrl},
    {"portalReturnUrl", &DeploymentSettings::portalReturnUrl},
};

// The same pairing for the string client options, used by both toJson and fromJson.
struct OptionField
{
    const char *name;
    QString BackendClientOptions::*member;
};

constexpr OptionField optionFields[] = {
    {"apiKey", &BackendClientOptions::apiKey},
    {"appId", &BackendClientOptions::appId},
    {"messagingSenderId", &BackendClientOptions::messagingSenderId},
    {"projectId", &BackendClientOptions::projectId},
    {"authDomain", &BackendClientOptions::authDomain},
    {"storageBucket", &BackendClientOptions::storageBucket},
    {"measurementId", &BackendClientOptions::measurementId},
};

// A missing member and a member that is not an object fail with the same message.
std::optional<QJsonObject> objectMember(const QJsonObject &json, const char *name, QString *error)
{
    const QJsonValue value = json.value(str(name));
    if (!value.isObject()) {
        setError(error, QStringLiteral("\"%1\" must be an object.").arg(str(name)));
        return std::nullopt;
    }
    return value.toObject();
}

// With optional set, only an absent member gives an empty string. A member that is present but not
// a string, null included, still fails.
std::optional<QString> stringMember(const QJsonObject &json, const char *name, QString *error,
                                    bool optional = false)
{
    const QJsonValue value = json.value(str(name));
    if (optional && value.isUndefined())
        return QString();
    if (!value.isString()) {
        setError(error, QStringLiteral("\"%1\" must be a string.").arg(str(name)));
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QUrl> urlMember(const QJsonObject &json, const char *name, QString *error)
{
    const auto text = stringMember(json, name, error);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        setError(error, QStringLiteral("\"%1\" must be an http or https address.").arg(str(name)));
        return std::nullopt;
    }
    return url;
}

// url on port when it is on origin's host and port (the one stand-in serving both), else url.
QUrl onPort(const QUrl &url, const QUrl &origin, quint16 port)
{
    if (url.host() != origin.host() || url.port() != origin.port())
        return url;
    QUrl moved = url;
    moved.setPort(port);
    return moved;
}

// Moves the text address at json[name] from origin to port; false when it is not an address.
bool moveMember(QJsonObject &json, const char *name, const QUrl &origin, quint16 port)
{
    const QJsonValue value = json.value(str(name));
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!value.isString() || !url.isValid())
        return false;
    // The member is rewritten even when onPort leaves it unchanged. Only a member that is not an
    // address fails.
    json.insert(str(name), onPort(url, origin, port).toString());
    return true;
}

// The file is read afresh, so that members these settings do not know about survive.
bool rewriteAddresses(const QString &path, DeploymentSettingsFile::LocalService service,
                      const QUrl &origin, quint16 port, QString *error)
{
    const auto fail = [&](const QString &reason) {
        setError(error,
                 QStringLiteral("Cannot update the deployment file %1: %2").arg(path, reason));
        return false;
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    // Parse errors are not checked here. Text that does not parse to a JSON object yields an empty
    // object, and the missing addresses then fail below.
    QJsonObject json = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    bool moved = true;
    if (service == DeploymentSettingsFile::LocalService::PaymentBackend) {
        QJsonObject payment = json.value(QStringLiteral("payment")).toObject();
        for (const UrlField &field : paymentFields)
            moved = moved && moveMember(payment, field.name, origin, port);
        json.insert(QStringLiteral("payment"), payment);
    } else {
        // The conversion service has a single top-level address.
        moved = moveMember(json, "conversionServiceUrl", origin, port);
    }
    if (!moved)
        return fail(QStringLiteral("it no longer holds the service's addresses"));
    // QSaveFile gives the new file the old one's permissions and replaces it in one step, so a
    // reader never sees half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    out.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace

bool DeploymentSettingsFile::isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return url.isValid() && (host == QLatin1String("localhost") || QHostAddress(host).isLoopback());
}

bool DeploymentSettingsFile::moveLocalService(DeploymentSettings &settings, LocalService service,
                                              quint16 port, QString *error)
{
    const bool payment = service == LocalService::PaymentBackend;
    // The create-subscription address stands for the whole payment service. Every payment address
    // on its host and port moves with it, and the others stay.
    const QUrl origin = payment ? settings.createSubscriptionUrl : settings.conversionServiceUrl;
    if (!isLoopback(origin)) {
        setError(error, QStringLiteral("%1 is not a local address.").arg(origin.toString()));
        return false;
    }
    // The file is changed first, so a failed rewrite leaves the settings in memory as they were.
    // Settings built in memory have no file, so only the struct changes.
    if (!settings.sourceFile.isEmpty() &&
        !rewriteAddresses(settings.sourceFile, service, origin, port, error))
        return false;
    if (payment) {
        for (const UrlField &field : paymentFields)
            settings.*field.member = onPort(settings.*field.member, origin, port);
    } else {
        settings.conversionServiceUrl = onPort(settings.conversionServiceUrl, origin, port);
    }
    return true;
}

QString DeploymentSettingsFile::userFilePath()
{
    // The application's config location is used only when the generic one is unknown.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(base).filePath(QStringLiteral("quorvel/deployment.json"));
}

// The order is the priority: the environment variable, then data/deployment.json in the
// application folder, then the user file. Without a given folder the running application's folder
// is used. Without an application object that candidate is dropped.
QStringList DeploymentSettingsFile::candidatePaths(const QString &applicationFolder)
{
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_DEPLOYMENT");
    if (!fromEnvironment.isEmpty())
        paths << fromEnvironment;
    QString folder = applicationFolder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty())
        paths << QDir(folder).filePath(QStringLiteral("data/deployment.json"));
    paths << userFilePath();
    return paths;
}

QString DeploymentSettingsFile::locate(const QString &applicationFolder)
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_DEPLOYMENT");
    // Returns the first candidate that exists. The environment path is returned even when it does
    // not exist, so load() can report it. When no candidate exists, the user file is where a new
    // one is created.
    for (const QString &path : candidatePaths(applicationFolder)) {
        // A file named explicitly must be there: falling back would silently use another one.
        if (QFileInfo::exists(path) || path == fromEnvironment)
            return path;
    }
    return userFilePath();
}

std::optional<DeploymentSettings> DeploymentSettingsFile::load(const QString &applicationFolder,
                                                               QString *error)
{
    const QString path = locate(applicationFolder);
    // An existing file is only read and never replaced, even when it does not load.
    if (QFileInfo::exists(path))
        return read(path, error);
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_DEPLOYMENT");
    // Reaching this point with the environment path means it names a missing file. Creating a file
    // there would hide the mistake.
    if (!fromEnvironment.isEmpty() && path == fromEnvironment) {
        setError(error, QStringLiteral("The deployment file %1 named by %2 does not exist.")
                            .arg(path, environmentVariable()));
        return std::nullopt;
    }
    DeploymentSettings settings = createDefault();
    // randomKey() returns an empty array on failure, so a wrong size means no key could be made.
    // No file is written without a key.
    if (settings.documentKey.size() != documentKeySize) {
        setError(error, QStringLiteral("No secure random source for the document key."));
        return std::nullopt;
    }
    if (!writeNew(path, settings, error))
        return std::nullopt;
    qCInfo(lcDeployment) << "created deployment settings" << path;
    // Reading the written file back applies the same checks and path resolution as any other load,
    // and it sets sourceFile.
    return read(path, error);
}

std::optional<DeploymentSettings> DeploymentSettingsFile::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(
            error,
            QStringLiteral("Cannot read the deployment file %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error reports Qt's description and byte offset. Valid JSON that is not an object
    // also fails, with the offset of a parse that succeeded.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setError(error, QStringLiteral("The deployment file %1 is not a JSON object (%2 at "
                                       "offset %3).")
                            .arg(path, parseError.errorString())
                            .arg(parseError.offset));
        return std::nullopt;
    }
    QString detail;
    auto settings = fromJson(document.object(), &detail);
    if (!settings) {
        setError(error,
                 QStringLiteral("The deployment file %1 is malformed: %2").arg(path, detail));
        return std::nullopt;
    }
    // A relative data folder is relative to the file, not to wherever the process started.
    settings->dataFolder =
        QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(settings->dataFolder));
    // The CA file is resolved the same way, but only when it is set, so an empty value still means
    // the system's authorities. For example, "certs/ca.pem" next to /etc/quorvel/deployment.json
    // becomes /etc/quorvel/certs/ca.pem.
    if (!settings->serverCaFile.isEmpty())
        settings->serverCaFile =
            QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(settings->serverCaFile));
    // Recorded so that moveLocalService can later rewrite this same file.
    settings->sourceFile = QFileInfo(path).absoluteFilePath();
    return settings;
}

// Builds settings for an embedded backend on this machine, with the local payment and conversion
// services started. The document key is new and random, and it is empty if no random bytes were
// available.
DeploymentSettings DeploymentSettingsFile::createDefault()
{
    DeploymentSettings settings;
    settings.clientOptions.apiKey = QStringLiteral("local-embedded-backend");
    settings.clientOptions.appId = QStringLiteral("1:000000000000:desktop:local");
    settings.clientOptions.messagingSenderId = QStringLiteral("000000000000");
    settings.clientOptions.projectId = QStringLiteral("quorvel-local");
    settings.clientOptions.authDomain = QStringLiteral("localhost");
    settings.clientOptions.storageBucket = QStringLiteral("quorvel-local.localhost");
    settings.clientOptions.measurementId = QStringLiteral("G-LOCAL");
    settings.backendKind = DeploymentSettings::embeddedBackendKind();

    QString dataBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataBase.isEmpty())
        dataBase = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Data goes under the user's data location, with the same fallback that userFilePath uses.
    settings.dataFolder = QDir(dataBase).filePath(QStringLiteral("quorvel/backend"));
    settings.documentKey = randomKey();

    settings.createSubscriptionUrl =
        loopback(paymentEmulatorPort, QStringLiteral("/createSubscription"));
    settings.updateSubscriptionUrl =
        loopback(paymentEmulatorPort, QStringLiteral("/updateSubscription"));
    settings.cancelSubscriptionUrl =
        loopback(paymentEmulatorPort, QStringLiteral("/cancelSubscription"));
    settings.customerPortalUrl = loopback(paymentEmulatorPort, QStringLiteral("/createPortalLink"));
    settings.checkoutSuccessUrl = loopback(paymentEmulatorPort, QStringLiteral("/success.html"));
    settings.checkoutCancelUrl = loopback(paymentEmulatorPort, QStringLiteral("/cancel.html"));
    settings.portalReturnUrl = loopback(paymentEmulatorPort, QStringLiteral("/"));
    settings.conversionServiceUrl = loopback(conversionEmulatorPort, QStringLiteral("/"));
    // A fixed port keeps the links of mails sent in an earlier run working.
    settings.mailLinkPort = mailLinkPort;
    settings.startLocalServices = true;
    return settings;
}

bool DeploymentSettingsFile::writeNew(const QString &path, const DeploymentSettings &settings,
                                      QString *error)
{
    // An existing file is never overwritten, because it may hold the key that existing documents
    // were encrypted with.
    if (QFileInfo::exists(path)) {
        setError(error, QStringLiteral("The deployment file %1 exists already.").arg(path));
        return false;
    }
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        setError(error, QStringLiteral("Cannot create the folder %1.").arg(info.absolutePath()));
        return false;
    }
    // The key is written into a file that is the user's alone from its first byte on.
    QSaveFile file(path);
    // Owner-only permissions are set on the file before anything is written to it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                             QFile::WriteUser)) {
        setError(error, QStringLiteral("Cannot write the deployment file %1: %2")
                            .arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    file.write(QJsonDocument(toJson(settings)).toJson(QJsonDocument::Indented));
    // Existence is checked again just before commit, so a file that appeared at path in the
    // meantime is not replaced.
    if (QFileInfo::exists(path) || !file.commit()) {
        setError(error, QStringLiteral("Cannot write the deployment file %1: %2")
                            .arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

// Writes the layout that fromJson reads: clientOptions, backend, documentKey with its check value,
// payment and conversionServiceUrl. Optional backend members are left out when empty, so a default
// embedded file has no connection, serverUrl or caFile.
QJsonObject DeploymentSettingsFile::toJson(const DeploymentSettings &settings)
{
    QJsonObject options;
    for (const OptionField &field : optionFields)
        options.insert(str(field.name), settings.clientOptions.*field.member);
    QJsonObject backend;
    backend.insert(QStringLiteral("kind"), settings.backendKind);
    backend.insert(QStringLiteral("dataFolder"), settings.dataFolder);
    if (!settings.databaseConnection.isEmpty())
        backend.insert(QStringLiteral("connection"), settings.databaseConnection);
    backend.insert(QStringLiteral("mailLinkPort"), int(settings.mailLinkPort));
    backend.insert(QStringLiteral("startLocalServices"), settings.startLocalServices);
    if (!settings.serverUrl.isEmpty())
        backend.insert(QStringLiteral("serverUrl"), settings.serverUrl.toString());
    if (!settings.serverCaFile.isEmpty())
        backend.insert(QStringLiteral("caFile"), settings.serverCaFile);
    QJsonObject payment;
    for (const UrlField &field : paymentFields)
        payment.insert(str(field.name), (settings.*field.member).toString());

    QJsonObject json;
    json.insert(QStringLiteral("clientOptions"), options);
    json.insert(QStringLiteral("backend"), backend);
    json.insert(QStringLiteral("documentKey"),
                QString::fromLatin1(settings.documentKey.toBase64()));
    // The check value is written next to the key so that a later load can notice a changed key.
    json.insert(QStringLiteral("documentKeyCheck"), keyCheck(settings.documentKey));
    json.insert(QStringLiteral("payment"), payment);
    json.insert(QStringLiteral("conversionServiceUrl"), settings.conversionServiceUrl.toString());
    return json;
}

std::optional<DeploymentSettings> DeploymentSettingsFile::fromJson(const QJsonObject &json,
                                                                   QString *error)
{
    // Validates the members in file order and stops at the first bad one, leaving its message in
    // error. Members not named here are ignored.
    DeploymentSettings settings;
    const auto options = objectMember(json, "clientOptions", error);
    if (!options)
        return std::nullopt;
    for (const OptionField &field : optionFields) {
        const auto value = stringMember(*options, field.name, error);
        if (!value)
            return std::nullopt;
        settings.clientOptions.*field.member = *value;
    }

    const auto backend = objectMember(json, "backend", error);
    if (!backend)
        return std::nullopt;
    const auto kind = stringMember(*backend, "kind", error);
    // dataFolder is read only when kind succeeded, so error keeps the first failure's message.
    const auto folder = kind ? stringMember(*backend, "dataFolder", error) : std::nullopt;
    if (!kind || !folder)
        return std::nullopt;
    if (folder->isEmpty()) {
        setError(error, QStringLiteral("\"dataFolder\" must not be empty."));
        return std::nullopt;
    }
    settings.backendKind = *kind;
    settings.dataFolder = *folder;
    // A connection string is required only for the postgres kind and is ignored for the others. A
    // string of only spaces is refused.
    if (*kind == DeploymentSettings::postgresBackendKind()) {
        const auto connection = stringMember(*backend, "connection", error);
        if (!connection)
            return std::nullopt;
        if (connection->trimmed().isEmpty()) {
            setError(error, QStringLiteral("\"connection\" must name the PostgreSQL database."));
            return std::nullopt;
        }
        settings.databaseConnection = *connection;
    }
    const QJsonValue port = backend->value(QStringLiteral("mailLinkPort"));
    if (!port.isUndefined()) {
        const double number = port.toDouble(-1);
        // The port must be a whole number from 0 to 65535. 8792 passes, while 8792.5, -1, 70000
        // and the string "8792" fail.
        if (!port.isDouble() || number < 0 || number > 65535 || number != int(number)) {
            setError(error, QStringLiteral("\"mailLinkPort\" must be a port number (0 for any)."));
            return std::nullopt;
        }
        settings.mailLinkPort = quint16(number);
    }
    const QJsonValue local = backend->value(QStringLiteral("startLocalServices"));
    // An absent member keeps the default, which is false in a fresh struct. A present member must
    // be a JSON boolean, not 0 or "true".
    if (!local.isUndefined()) {
        if (!local.isBool()) {
            setError(error, QStringLiteral("\"startLocalServices\" must be true or false."));
            return std::nullopt;
        }
        settings.startLocalServices = local.toBool();
    }
    if (settings.backendKind == DeploymentSettings::serverBackendKind()) {
        const auto address = stringMember(*backend, "serverUrl", error);
        // caFile is optional. An absent caFile reads as empty, which means the system's
        // authorities.
        const auto caFile = address ? stringMember(*backend, "caFile", error, true) : std::nullopt;
        if (!address || !caFile)
            return std::nullopt;
        settings.serverUrl = QUrl(*address, QUrl::StrictMode);
        // Passwords and documents travel on this connection: only with TLS.
        if (!settings.serverUrl.isValid() || settings.serverUrl.scheme() != QLatin1String("wss") ||
            settings.serverUrl.host().isEmpty()) {
            setError(error, QStringLiteral("\"serverUrl\" must be a wss:// address."));
            return std::nullopt;
        }
        settings.serverCaFile = *caFile;
    }

    const auto key = stringMember(json, "documentKey", error);
    if (!key)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(key->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != documentKeySize) {
        setError(
            error,
            QStringLiteral("\"documentKey\" must be %1 bytes in base64.").arg(documentKeySize));
        return std::nullopt;
    }
    // Files written before the check value existed have none and load as they are.
    const QJsonValue check = json.value(QStringLiteral("documentKeyCheck"));
    // A check value of another JSON type reads as an empty string, so it never matches the 8 hex
    // digits.
    if (!check.isUndefined() && check.toString() != keyCheck(decoded.decoded)) {
        setError(error, QStringLiteral(
                            "\"documentKey\" does not match its check value "
                            "\"documentKeyCheck\": one of them was changed or damaged, and "
                            "documents encrypted with another key could not be read by anyone "
                            "else. Put back the key this deployment was set up with, from a copy "
                            "of this file or from another computer of the deployment."));
        return std::nullopt;
    }
    settings.documentKey = decoded.decoded;

    const auto payment = objectMember(json, "payment", error);
    if (!payment)
        return std::nullopt;
    // Every payment address is required and must be http or https.
    for (const UrlField &field : paymentFields) {
        const auto url = urlMember(*payment, field.name, error);
        if (!url)
            return std::nullopt;
        settings.*field.member = *url;
    }
    // The conversion address is checked last. Settings are returned only when every member above
    // has passed.
    const auto conversion = urlMember(json, "conversionServiceUrl", error);
    if (!conversion)
        return std::nullopt;
    settings.conversionServiceUrl = *conversion;
    return settings;
}

} // namespace qv::deployment
