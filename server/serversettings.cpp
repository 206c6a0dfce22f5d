/*
 * Reads the server's JSON settings into a ServerSettings. A Reader validates each field and
 * returns a fallback for a missing optional value. Reading continues past a bad value, so every
 * field is visited, but only the first reason is kept. Relative file names are resolved against
 * the settings file's folder. read() returns nothing whenever any check failed.
 */
#include "serversettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv::server {

namespace {

// A validating field reader: it returns a value for every field, even a bad one, and records the
// first failure through fail().
class Reader
{
public:
    Reader(QString *error, QDir base)
        : m_error(error)
        , m_base(std::move(base))
    {}

    bool ok() const { return m_ok; }

    // A missing optional field yields an empty string. A required one that is missing fails, since
    // an undefined value is not a string.
    QString text(const QJsonObject &json, const char *name, bool required = false)
    {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isUndefined() && !required)
            return {};
        if (!value.isString() || (required && value.toString().isEmpty()))
            fail(QStringLiteral("\"%1\" must be a non-empty text.").arg(QLatin1String(name)));
        return value.toString();
    }

    QString file(const QJsonObject &json, const char *name)
    {
        // Always required; relative paths are resolved from the settings folder. Example:
        // "server.crt" beside /srv/q/settings.json becomes /srv/q/server.crt.
        const QString path = text(json, name, true);
        return path.isEmpty() ? path : QDir::cleanPath(m_base.absoluteFilePath(path));
    }

    quint16 port(const QJsonObject &json, const char *name, quint16 fallback)
    {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isUndefined())
            return fallback;
        // Non-numbers become -1 and fail. Example: 8443.5 fails the whole-number check.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > 65535 || number != qint64(number))
            fail(QStringLiteral("\"%1\" must be a port number.").arg(QLatin1String(name)));
        return quint16(number);
    }

    QHostAddress address(const QJsonObject &json, const char *name, QHostAddress fallback)
    {
        const QString value = text(json, name);
        // A missing or empty address keeps the default.
        if (value.isEmpty())
            return fallback;
        QHostAddress parsed;
        if (!parsed.setAddress(value))
            fail(QStringLiteral("\"%1\" must be an IP address.").arg(QLatin1String(name)));
        return parsed;
    }

    /// A positive number, scale times the JSON value.
    qint64 positive(const QJsonObject &json, const char *name, double scale, qint64 fallback)
    {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isUndefined())
            return fallback;
        // Example: sessionLifetimeDays 30 with a scale of 86400 gives 2592000 seconds.
        // keepaliveSeconds 0.5 gives 500 ms, which passes. Any result below 1 fails. The upper
        // bound keeps the product within what a double holds exactly.
        const double scaled = value.toDouble(-1) * scale;
        if (!value.isDouble() || scaled < 1 || scaled > 9.0e15)
            fail(QStringLiteral("\"%1\" must be a positive number.").arg(QLatin1String(name)));
        return qint64(scaled);
    }

    QJsonObject object(const QJsonObject &json, const char *name)
    {
        const QJsonValue value = json.value(QLatin1String(name));
        // A missing object reads as empty, so every field inside it falls back to its default.
        if (!value.isUndefined() && !value.isObject())
            fail(QStringLiteral("\"%1\" must be an object.").arg(QLatin1String(name)));
        return value.toObject();
    }

    void fail(const QString &reason)
    {
        // Only the first reason is stored, so the error names the earliest bad field.
        if (m_ok && m_error)
            *m_error = reason;
        m_ok = false;
    }

private:
    QString *m_error;
    QDir m_base;
    bool m_ok = true;
};

} // namespace

std::optional<ServerSettings> ServerSettings::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the server settings %1: %2")
                         .arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("The server settings %1 are not a JSON object: %2")
                         .arg(path, parseError.errorString());
        return std::nullopt;
    }
    const QJsonObject json = document.object();
    QString reason;
    // Failures collect in reason and reach error only through the final check, with the file path
    // added.
    Reader reader(&reason, QFileInfo(path).absoluteDir());
    ServerSettings settings;
    const QJsonObject listen = reader.object(json, "listen");
    settings.listenAddress = reader.address(listen, "address", settings.listenAddress);
    settings.port = reader.port(listen, "port", settings.port);
    const QJsonObject tls = reader.object(json, "tls");
    settings.certificateFile = reader.file(tls, "certificate");
    settings.keyFile = reader.file(tls, "key");
    settings.databaseConnection = reader.text(json, "database", true);
    const QJsonObject mail = reader.object(json, "mail");
    settings.smtpUrl = QUrl(reader.text(mail, "smtpUrl"), QUrl::StrictMode);
    settings.smtpUser = reader.text(mail, "user");
    settings.smtpPassword = reader.text(mail, "password");
    if (const QString from = reader.text(mail, "from"); !from.isEmpty())
        settings.mailFrom = from;
    const QString outbox = reader.text(mail, "outboxFolder");
    // With no outboxFolder given, mails go to "outbox" beside the settings file.
    settings.outboxFolder = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(
        outbox.isEmpty() ? QStringLiteral("outbox") : outbox));
    // An empty URL means outbox delivery; otherwise only smtp (STARTTLS) and smtps are accepted.
    if (!settings.smtpUrl.isEmpty() && settings.smtpUrl.scheme() != QLatin1String("smtps") &&
        settings.smtpUrl.scheme() != QLatin1String("smtp"))
        reader.fail(QStringLiteral("\"smtpUrl\" must be an smtp or smtps address."));
    const QJsonObject links = reader.object(json, "mailLinks");
    settings.mailLinkAddress = reader.address(links, "address", settings.mailLinkAddress);
    // 0 is the default when the field is missing.
    settings.mailLinkPort = reader.port(links, "port", 0);
    settings.mailLinkPublicUrl = QUrl(reader.text(links, "publicUrl"), QUrl::StrictMode);
    settings.serviceCredential = reader.text(json, "serviceCredential");
    const QJsonObject trigger = reader.object(json, "accountsTrigger");
    settings.accountsTriggerUrl = QUrl(reader.text(trigger, "url"), QUrl::StrictMode);
    settings.accountsTriggerKey = reader.text(trigger, "key").toUtf8();
    // Any scheme starting with "http" passes, which admits http and https.
    if (!settings.accountsTriggerUrl.isEmpty() &&
        (!settings.accountsTriggerUrl.isValid() ||
         !settings.accountsTriggerUrl.scheme().startsWith(QLatin1String("http"))))
        reader.fail(QStringLiteral("\"accountsTrigger.url\" must be an http or https address."));
    // Always the settings file's folder, so the temporary transfer root is never used for settings
    // read from a file.
    settings.stateFolder = QFileInfo(path).absolutePath();
    settings.sessionLifetimeSeconds =
        reader.positive(json, "sessionLifetimeDays", 24 * 3600, settings.sessionLifetimeSeconds);
    settings.sessionCheckMs =
        reader.positive(json, "sessionCheckSeconds", 1000, settings.sessionCheckMs);
    const QJsonObject connections = reader.object(json, "connections");
    settings.keepaliveMs =
        reader.positive(connections, "keepaliveSeconds", 1000, settings.keepaliveMs);
    settings.idleTimeoutMs =
        reader.positive(connections, "idleTimeoutSeconds", 1000, settings.idleTimeoutMs);
    settings.maxUnsentBytes =
        reader.positive(connections, "maxUnsentBytes", 1, settings.maxUnsentBytes);
    settings.maxUploadBytes =
        reader.positive(connections, "maxUploadBytes", 1, settings.maxUploadBytes);
    // A single failure anywhere discards all the settings.
    if (!reader.ok()) {
        if (error)
            *error = QStringLiteral("The server settings %1 are invalid: %2").arg(path, reason);
        return std::nullopt;
    }
    return settings;
}

} // namespace qv::server
