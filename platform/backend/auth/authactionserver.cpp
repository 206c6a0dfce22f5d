/*
 * Serves the page that the mail links open. The constructor makes an HTTP listener whose handler
 * answers only the path /auth/action and passes those requests to handle. handle reads mode and
 * oobCode and hands the code to MailLinkActions: it verifies an address on GET, and for a reset it
 * shows a form on GET and saves the new password on POST. listen chooses the port, and actionUrl
 * builds the address that ActionMail puts into its links from that port.
 */
#include "authactionserver.h"

#include "maillinkactions.h"

#include <QLoggingCategory>
#include <QUrlQuery>
#include <http/httplistener.h>

Q_LOGGING_CATEGORY(lcAuthPage, "quorvel.backend.auth.page")

namespace qv::backend {

namespace {

using http::HttpRequest;
using http::HttpResponse;
using http::HttpStatus;

// Only the title is escaped here; content is inserted as it is, so callers build it from paragraph
// or other escaped pieces.
QString page(const QString &title, const QString &content)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
           title.toHtmlEscaped() +
           QStringLiteral("</title><style>body{font-family:sans-serif;max-width:32em;"
                          "margin:3em auto;color:#222}input,button{font-size:1em;padding:.4em}"
                          ".error{color:#b00020}</style></head><body><h1>") +
           title.toHtmlEscaped() + QStringLiteral("</h1>") + content +
           QStringLiteral("</body></html>\n");
}

QString paragraph(const QString &text, bool error = false)
{
    return (error ? QStringLiteral("<p class=\"error\">") : QStringLiteral("<p>")) +
           text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString resetForm(const QString &code, const QString &email, const QString &problem)
{
    QString content = paragraph(QStringLiteral("for ") + email);
    if (!problem.isEmpty())
        content += paragraph(problem, true);
    // The form posts back to the same path with the mode and code as hidden fields. The code is
    // escaped so that it cannot end the value attribute.
    content += QStringLiteral("<form method=\"post\" action=\"/auth/action\">"
                              "<input type=\"hidden\" name=\"mode\" value=\"resetPassword\">"
                              "<input type=\"hidden\" name=\"oobCode\" value=\"") +
               code.toHtmlEscaped() +
               QStringLiteral("\"><p><label>New password <input type=\"password\" "
                              "name=\"newPassword\" autocomplete=\"new-password\" autofocus>"
                              "</label></p><p><button type=\"submit\">Save</button></p></form>");
    return page(QStringLiteral("Reset your password"), content);
}

// The address holds a one-time code, which the page's headers keep out of caches and referrers.
HttpResponse html(const QString &body, HttpStatus status = HttpStatus::Ok)
{
    return HttpResponse::page(body.toUtf8(), status);
}

// Every unusable link gets the same message and a 400 status, whether the code was malformed,
// expired or already used.
HttpResponse invalidLink(const QString &title)
{
    return html(page(title, paragraph(QStringLiteral("The link is invalid. It may be malformed, "
                                                     "expired, or already used."),
                                      true)),
                HttpStatus::BadRequest);
}

} // namespace

AuthActionServer::AuthActionServer(MailLinkActions *actions)
    : m_actions(actions)
    , m_server(std::make_unique<http::HttpListener>())
{
    // The handler captures this; the listener is owned by m_server, so it cannot outlive the
    // server object.
    m_server->setHandler([this](const HttpRequest &request) {
        if (request.path != QLatin1String("/auth/action"))
            return HttpResponse(HttpStatus::NotFound);
        return handle(request);
    });
}

AuthActionServer::~AuthActionServer() = default;

bool AuthActionServer::listen(quint16 port, const QHostAddress &address)
{
    m_address = address;
    m_port = m_server->listen(address, port);
    // If the requested port is taken, asking for port 0 lets the system choose a free one; the
    // mails then link to whatever actionUrl reports.
    if (m_port == 0 && port != 0) {
        qCWarning(lcAuthPage) << "port" << port << "is taken; the mail links use another one";
        m_port = m_server->listen(address, 0);
    }
    if (m_port == 0)
        qCWarning(lcAuthPage) << "cannot listen for mail links on" << address;
    // A port of 0 means nothing is listening; actionUrl then returns an empty address.
    return m_port != 0;
}

QUrl AuthActionServer::actionUrl() const
{
    if (m_port == 0)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    const bool anyAddress = m_address == QHostAddress::Any || m_address == QHostAddress::AnyIPv4 ||
                            m_address == QHostAddress::AnyIPv6;
    // A wildcard address cannot be opened by a browser, so the link uses the IPv4 loopback address
    // instead.
    url.setHost(anyAddress ? QStringLiteral("127.0.0.1") : m_address.toString());
    url.setPort(m_port);
    url.setPath(QStringLiteral("/auth/action"));
    return url;
}

HttpResponse AuthActionServer::handle(const HttpRequest &request)
{
    const bool post = request.method == "POST";
    if (!post && request.method != "GET")
        return HttpResponse(HttpStatus::MethodNotAllowed);
    // A POST body is form-encoded, where '+' stands for a space, and QUrlQuery does not decode
    // '+', so it is replaced first. A literal plus arrives as %2B and decodes to '+'.
    const QUrlQuery query =
        post
            ? QUrlQuery(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
            : request.query;
    const QString mode = query.queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("oobCode"), QUrl::FullyDecoded);

    // Verification is applied only on GET; a POST with verifyEmail falls through to "Unknown
    // request".
    if (mode == QLatin1String("verifyEmail") && !post) {
        const auto account = m_actions->applyVerificationCode(code);
        if (!account)
            return invalidLink(QStringLiteral("Try verifying your email again"));
        return html(page(QStringLiteral("Your email has been verified"),
                         paragraph(QStringLiteral("You can now sign in with your new account: ") +
                                   account.value().email)));
    }
    if (mode == QLatin1String("resetPassword")) {
        // The code is checked, without being used up, on both GET and POST, so an expired code
        // shows the invalid-link page instead of the form.
        const auto account = m_actions->checkPasswordResetCode(code);
        if (!account)
            return invalidLink(QStringLiteral("Try resetting your password again"));
        if (!post)
            return html(resetForm(code, account.value().email, {}));
        const QString password =
            query.queryItemValue(QStringLiteral("newPassword"), QUrl::FullyDecoded);
        // On failure the form is shown again with the failure's message, for example a weak
        // password, and the same code stays in its hidden field for another try.
        const auto done = m_actions->confirmPasswordReset(code, password);
        if (!done)
            return html(resetForm(code, account.value().email, done.failure().message),
                        HttpStatus::BadRequest);
        return html(page(QStringLiteral("Password changed"),
                         paragraph(QStringLiteral("You can now sign in with your new password."))));
    }
    return invalidLink(QStringLiteral("Unknown request"));
}

} // namespace qv::backend
