/*
 * Writes each mail the backend sends as one .eml file in the outbox folder, and reads such files
 * back. deliver() builds the text with compose(), names the file after the UTC time to the
 * millisecond plus the first eight characters of the message id, and commits it through QSaveFile.
 * mails() lists the .eml files sorted by name, which puts them in time order, and parses each with
 * read(), skipping any it cannot open or split. read() undoes compose(): it decodes the Subject
 * and turns CRLF back into LF.
 */
#include "mailoutbox.h"

#include "authfailures.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <chrono>

namespace qv::backend {

namespace {

// The C locale keeps day and month names in English whatever the system language, and the time is
// converted to UTC so the fixed +0000 zone is true.
QString rfc5322Date(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" +0000");
}

// Header values come from checked addresses and our own texts; a line break would still let a
// value add headers, so it is dropped.
QString headerValue(const QString &value)
{
    QString clean = value;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    return clean;
}

// A subject of only ASCII characters goes out as it is; any other becomes one base64 encoded word
// of its UTF-8 bytes, the form decodedSubject() matches.
QString encodedSubject(const QString &subject)
{
    bool ascii = true;
    for (const QChar c : subject)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return subject;
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(subject.toUtf8().toBase64()) +
           QStringLiteral("?=");
}

QString decodedSubject(const QString &subject)
{
    // Only a value that is a single encoded word from start to end is decoded; anything else, such
    // as a plain ASCII subject, is returned unchanged.
    static const QRegularExpression encoded(QStringLiteral("^=\\?UTF-8\\?B\\?([^?]*)\\?=$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = encoded.match(subject);
    if (!match.hasMatch())
        return subject;
    return QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
}

} // namespace

MailOutbox::MailOutbox(const QString &dataFolder)
    : m_folder(QDir(dataFolder).filePath(QStringLiteral("outbox")))
{}

QByteArray MailOutbox::compose(const QString &from, const QString &to, const QString &subject,
                               const QString &body, const QDateTime &date, const QString &id)
{
    QString text;
    text += QStringLiteral("From: ") + headerValue(from) + QStringLiteral("\r\n");
    text += QStringLiteral("To: ") + headerValue(to) + QStringLiteral("\r\n");
    text +=
        QStringLiteral("Subject: ") + encodedSubject(headerValue(subject)) + QStringLiteral("\r\n");
    text += QStringLiteral("Date: ") + rfc5322Date(date) + QStringLiteral("\r\n");
    text += QStringLiteral("Message-ID: <") + headerValue(id) +
            QStringLiteral("@quorvel.localhost>\r\n");
    text += QStringLiteral("MIME-Version: 1.0\r\n");
    text += QStringLiteral("Content-Type: text/plain; charset=UTF-8\r\n");
    text += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
    QString normalizedBody = body;
    // Folding CRLF to LF first and then every LF to CRLF gives uniform CRLF lines without doubling
    // a carriage return: "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc", and the check below
    // appends the final CRLF.
    normalizedBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalizedBody.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += normalizedBody;
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    return text.toUtf8();
}

// The constructor appends "outbox" to its argument, so the folder is overwritten afterwards to use
// folder itself.
MailOutbox MailOutbox::atFolder(const QString &folder)
{
    MailOutbox outbox(folder);
    outbox.m_folder = folder;
    return outbox;
}

Result<QString> MailOutbox::deliver(const QString &from, const QString &to, const QString &subject,
                                    const QString &body) const
{
    // The folder is created on first delivery; mails() on a folder that does not exist yet finds
    // no files.
    if (!QDir().mkpath(m_folder))
        return authfailures::internalError(QStringLiteral("Cannot create the outbox."));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Names sort by time: the zero-padded timestamp comes first, and the id prefix tells apart
    // mails of the same millisecond.
    const QString path =
        QDir(m_folder).filePath(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                                QLatin1Char('-') + id.left(8) + QStringLiteral(".eml"));
    const QByteArray text = compose(from, to, subject, body, now, id);

    // The links in a mail are one-time keys to the account: the user's eyes only.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it only on commit(), so a reader never
    // finds half a mail; any failing step abandons the file.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                             QFile::WriteUser) ||
        file.write(text) < 0 || !file.commit())
        return authfailures::internalError(QStringLiteral("Cannot write to the outbox."));
    return path;
}

QList<OutboxMail> MailOutbox::mails() const
{
    QList<OutboxMail> result;
    const QDir dir(m_folder);
    const QStringList names = dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (auto mail = read(dir.filePath(name)))
            result.append(*mail);
    }
    return result;
}

std::optional<OutboxMail> MailOutbox::read(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    // Headers end at the first blank line; a file without one is not taken for a mail.
    const qsizetype split = text.indexOf(QStringLiteral("\r\n\r\n"));
    if (split < 0)
        return std::nullopt;
    OutboxMail mail;
    mail.filePath = filePath;
    const QStringList headers = text.left(split).split(QStringLiteral("\r\n"));
    for (const QString &line : headers) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("from"))
            mail.from = value;
        else if (name == QLatin1String("to"))
            mail.to = value;
        else if (name == QLatin1String("subject"))
            mail.subject = decodedSubject(value);
        else if (name == QLatin1String("date"))
            mail.date = QDateTime::fromString(value, Qt::RFC2822Date);
    }
    mail.body = text.mid(split + 4);
    mail.body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QRegularExpression link(QStringLiteral("https?://\\S+"));
    for (auto it = link.globalMatch(mail.body); it.hasNext();)
        mail.links.append(QUrl(it.next().captured(0)));
    return mail;
}

} // namespace qv::backend
