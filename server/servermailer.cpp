/*
 * Delivers a mail in one of two ways. Without an SMTP URL it writes the mail straight into the
 * outbox folder and returns a ready future. With an SMTP URL it composes the message and envelope
 * addresses on the caller's thread, then runs one libcurl SMTP transfer on a QtConcurrent worker.
 * Each transfer uses its own curl handle, recipient list and upload cursor, so concurrent sends
 * share no state beyond libcurl's global setup in the constructor.
 */
#include "servermailer.h"

#include "serversettings.h"

#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>
#include <backend/auth/mailoutbox.h>
#include <curl/curl.h>
#include <memory>

namespace qv::server {

namespace {

// A read cursor over the composed message, which libcurl pulls in pieces.
struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl's read callback: it copies at most size*count bytes from offset on. Returning 0 once
// offset reaches the end ends the upload. Example: a 5000-byte message with 4096 bytes of room
// gives 4096 bytes and then 904.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = upload->data.size() - upload->offset;
    const qsizetype n = std::min(room, left);
    memcpy(buffer, upload->data.constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

// "quorvel <noreply@example.org>" -> "<noreply@example.org>"
QByteArray envelopeAddress(const QString &mailbox)
{
    // Takes the address inside angle brackets if there is one, otherwise the whole trimmed text,
    // and always returns it bracketed as SMTP's MAIL FROM and RCPT TO expect.
    static const QRegularExpression angle(QStringLiteral("<([^<>\\s]+)>"));
    const auto match = angle.match(mailbox);
    const QString address = match.hasMatch() ? match.captured(1) : mailbox.trimmed();
    return QByteArrayLiteral("<") + address.toUtf8() + QByteArrayLiteral(">");
}

// Holds plain byte copies of everything the transfer needs, so the worker thread touches no
// ServerMailer or QString state.
struct SmtpJob
{
    QByteArray url;
    QByteArray user;
    QByteArray password;
    QByteArray from;
    QByteArray to;
    QByteArray message;
};

std::optional<QString> sendSmtp(const SmtpJob &job)
{
    // The handle is cleaned up on every return path, including early failures.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("Cannot start the mail transfer.");
    curl_slist *recipients = curl_slist_append(nullptr, job.to.constData());
    Upload upload{job.message, 0};
    // libcurl writes a detailed message here on failure; it stays empty otherwise.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, job.url.constData());
    // A mail link is a key to the account: it never travels in the clear.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Without a user name, no login is attempted.
    if (!job.user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, job.user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, job.password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, job.from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    // Keeps libcurl from using signals, which is required when transfers run on worker threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(handle);
    // Freed only after perform returns, because libcurl reads the list during the transfer.
    curl_slist_free_all(recipients);
    if (result != CURLE_OK)
        return QStringLiteral("The mail server refused the mail: %1")
            .arg(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)));
    return std::nullopt;
}

} // namespace

ServerMailer::ServerMailer(const ServerSettings &settings)
    : m_smtpUrl(settings.smtpUrl)
    , m_user(settings.smtpUser)
    , m_password(settings.smtpPassword)
    , m_from(settings.mailFrom)
    , m_outboxFolder(settings.outboxFolder)
{
    // libcurl's global setup is done only when SMTP will be used.
    if (usesSmtp())
        curl_global_init(CURL_GLOBAL_DEFAULT);
}

QFuture<std::optional<QString>> ServerMailer::send(const QString &to, const QString &subject,
                                                   const QString &body) const
{
    if (!usesSmtp()) {
        // The outbox write runs on the calling thread, so the returned future is already finished.
        const auto delivered =
            backend::MailOutbox::atFolder(m_outboxFolder).deliver(m_from, to, subject, body);
        return QtFuture::makeReadyFuture(delivered ? std::optional<QString>()
                                                   : delivered.failure().message);
    }
    SmtpJob job{m_smtpUrl.toString(QUrl::FullyEncoded).toUtf8(),
                m_user.toUtf8(),
                m_password.toUtf8(),
                envelopeAddress(m_from),
                envelopeAddress(to),
                backend::MailOutbox::compose(m_from, to, subject, body,
                                             QDateTime::currentDateTimeUtc(),
                                             QUuid::createUuid().toString(QUuid::WithoutBraces))};
    // The job is moved into the task, so it outlives this call while the worker sends it.
    return QtConcurrent::run([job = std::move(job)] { return sendSmtp(job); });
}

} // namespace qv::server
