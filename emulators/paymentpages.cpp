/*
 * Builds whole HTML pages as UTF-8 bytes for the local checkout, the customer portal and short
 * messages. Each wraps its body in one shared template that carries the title, heading and a fixed
 * style sheet. Every caller-supplied text is HTML-escaped before it is placed; the assembled body
 * goes into the template as is. Prices are formatted separately, so callers hand ready display
 * strings to the pages.
 */
#include "paymentpages.h"

namespace qv::emulators {

namespace {

// The title fills both the <title> and the <h1>, since %1 appears twice; body is inserted
// unescaped, so every piece of text in it must already be escaped.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title><style>body{font-family:sans-serif;max-width:32em;"
                          "margin:3em auto;color:#222}button{padding:.5em 1.5em;margin-right:1em}"
                          "table{border-collapse:collapse}td,th{padding:.3em 1em;text-align:left}"
                          "</style></head><body><h1>%1</h1>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace

QByteArray PaymentPages::checkout(const QString &sessionId, const QString &email,
                                  const QString &plan, const QString &price)
{
    // Both forms post below this path, to "/pay" or "/cancel"; the session id is escaped as part
    // of the action attribute.
    const QString action = QStringLiteral("/checkout/") + sessionId;
    // The multi-argument arg replaces every marker in one pass, so a "%2" typed into an e-mail or
    // plan name shows literally instead of being filled in again.
    const QString body =
        QStringLiteral("<p>Customer: %1</p><p>Plan: %2</p><p>Price: %3 per month</p>"
                       "<p>This is a local test checkout: no card is charged.</p>"
                       "<form method=\"post\" action=\"%4/pay\" style=\"display:inline\">"
                       "<button type=\"submit\">Pay</button></form>"
                       "<form method=\"post\" action=\"%4/cancel\" style=\"display:inline\">"
                       "<button type=\"submit\">Cancel</button></form>")
            .arg(email.toHtmlEscaped(), plan.toHtmlEscaped(), price.toHtmlEscaped(),
                 action.toHtmlEscaped());
    return page(QStringLiteral("Checkout"), body).toUtf8();
}

QByteArray PaymentPages::portal(const QString &email, const QList<PortalRow> &rows,
                                const QUrl &returnUrl)
{
    QString table;
    for (const PortalRow &row : rows) {
        table += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(row.plan.toHtmlEscaped(), row.price.toHtmlEscaped(),
                          row.status.toHtmlEscaped());
    }
    // An empty list shows a sentence instead of a table with only its header row.
    const QString subscriptions =
        rows.isEmpty() ? QStringLiteral("<p>No subscriptions.</p>")
                       : QStringLiteral("<table><tr><th>Plan</th><th>Price</th><th>Status</th>"
                                        "</tr>%1</table>")
                             .arg(table);
    // The URL is fully encoded first and then escaped, so an "&" in its query becomes "&amp;"
    // inside the href attribute.
    const QString body =
        QStringLiteral("<p>Customer: %1</p>%2<p>The local test back end keeps no payment "
                       "method, so there is nothing to update.</p><p><a href=\"%3\">Return</a></p>")
            .arg(email.toHtmlEscaped(), subscriptions,
                 returnUrl.toString(QUrl::FullyEncoded).toHtmlEscaped());
    return page(QStringLiteral("Customer portal"), body).toUtf8();
}

QByteArray PaymentPages::message(const QString &title, const QString &text)
{
    return page(title, QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped())).toUtf8();
}

// Splits the amount into whole units and two padded digits: 1250 with "usd" gives "12.50 USD", and
// 5 gives "0.05 USD".
QString PaymentPages::formatPrice(qint64 unitAmount, const QString &currency)
{
    return QStringLiteral("%1.%2 %3")
        .arg(unitAmount / 100)
        .arg(qAbs(unitAmount % 100), 2, 10, QLatin1Char('0'))
        .arg(currency.toUpper());
}

} // namespace qv::emulators
