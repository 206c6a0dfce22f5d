/*
 * Builds the subject and the plain-text body of the verification and password-reset mails. compose
 * adds the action's mode and the one-time code to the page address and picks the text for the
 * kind. The address is used only in the reset text.
 */
#include "actionmail.h"

#include <QUrlQuery>

namespace qv::backend {

namespace {

QString verificationBody(const QUrl &link)
{
    return QStringLiteral("Hello,\n\nFollow this link to verify your email address.\n\n") +
           link.toString(QUrl::FullyEncoded) +
           QStringLiteral("\n\nIf you didn't ask to verify this address, you can ignore this "
                          "email.\n\nThanks,\n\nYour quorvel team\n");
}

QString resetBody(const QUrl &link, const QString &email)
{
    return QStringLiteral("Hello,\n\nFollow this link to reset your quorvel password for your ") +
           email + QStringLiteral(" account.\n\n") + link.toString(QUrl::FullyEncoded) +
           QStringLiteral("\n\nIf you didn't ask to reset your password, you can ignore this "
                          "email.\n\nThanks,\n\nYour quorvel team\n");
}

} // namespace

ActionMail ActionMail::compose(Kind kind, const QUrl &actionUrl, const QString &code,
                               const QString &email)
{
    const bool verify = kind == Kind::VerifyEmail;
    // The link is written into the text fully encoded, so a code with reserved characters survives
    // as one query value.
    QUrl link = actionUrl;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"),
                       verify ? QStringLiteral("verifyEmail") : QStringLiteral("resetPassword"));
    query.addQueryItem(QStringLiteral("oobCode"), code);
    link.setQuery(query);
    if (verify)
        return {QStringLiteral("Verify your email for quorvel"), verificationBody(link)};
    return {QStringLiteral("Reset your password for quorvel"), resetBody(link, email)};
}

} // namespace qv::backend
