#pragma once

#include <QString>
#include <QUrl>

namespace qv::backend {

/// The verification and password-reset mails: their links to the mail-link page and texts.
struct ActionMail
{
    enum class Kind
    {
        VerifyEmail,
        ResetPassword
    };

    QString subject;
    QString body;

    /// The mail for the one-time code, with its link on the page at actionUrl.
    static ActionMail compose(Kind kind, const QUrl &actionUrl, const QString &code,
                              const QString &email);
};

} // namespace qv::backend
