#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>
#include <optional>

namespace qv::server {

struct ServerSettings;

/// Sends the server's verification and reset mails: through the SMTP server of the settings
/// (TLS required: "smtps://" directly, "smtp://" with STARTTLS), or into the outbox folder when
/// the settings name none.
class ServerMailer
{
public:
    explicit ServerMailer(const ServerSettings &settings);

    /// Delivers on a worker thread; the future holds nothing on success, else the reason.
    QFuture<std::optional<QString>> send(const QString &to, const QString &subject,
                                         const QString &body) const;

    bool usesSmtp() const { return !m_smtpUrl.isEmpty(); }
    QString outboxFolder() const { return m_outboxFolder; }

private:
    QUrl m_smtpUrl;
    QString m_user;
    QString m_password;
    QString m_from;
    QString m_outboxFolder;
};

} // namespace qv::server
