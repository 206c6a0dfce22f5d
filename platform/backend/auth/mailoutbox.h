#pragma once

#include "outboxmail.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <backend/core/result.h>
#include <optional>

namespace qv::backend {

/// The folder "outbox" of a data folder, where the embedded backend delivers its mails as
/// standard .eml files (one message per file, plain UTF-8 text), readable by the user only.
class MailOutbox
{
public:
    explicit MailOutbox(const QString &dataFolder);
    /// The outbox at folder itself.
    static MailOutbox atFolder(const QString &folder);

    QString folder() const { return m_folder; }

    /// Writes a new message; returns its file path.
    Result<QString> deliver(const QString &from, const QString &to, const QString &subject,
                            const QString &body) const;

    /// A mail as sent: headers (line breaks in values dropped) and the body with CRLF lines.
    static QByteArray compose(const QString &from, const QString &to, const QString &subject,
                              const QString &body, const QDateTime &date, const QString &id);

    /// Every mail in the outbox, oldest first.
    QList<OutboxMail> mails() const;

    static std::optional<OutboxMail> read(const QString &filePath);

private:
    QString m_folder;
};

} // namespace qv::backend
