/*
 * Runs the four payment functions: it reads the function addresses from the installed Environment,
 * posts the members through FunctionCall and maps the status to a result. createSubscription and
 * updatePaymentInfo also decode {"result": {"url": ...}} from a 200 answer and open that web page
 * through the desktop URL opener. Each call builds a FailureReport first; any exception is caught,
 * sent to it as text and turns into false, while a non-200 status gives false silently.
 * setEnvironment replaces the shared Environment that later calls copy.
 */
#include "paymentfunctions.h"

#include "answertext.h"
#include "functioncall.h"
#include "paymenterror.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <client/desktop/urlopener.h>
#include <db_services/reporting/failurereport.h>
#include <optional>

namespace {

// One Environment for the process; currentEnvironment copies it at the start of a call, so a later
// setEnvironment does not change a call already running.
PaymentFunctions::Environment &installedEnvironment()
{
    static PaymentFunctions::Environment environment;
    return environment;
}

// Builds the location text of a report, e.g. caughtIn("cancelSubscription") gives "at
// DBServices::cancelSubscription".
QString caughtIn(const char *operation)
{
    return QStringLiteral("at DBServices::") + QLatin1String(operation);
}

/// The address of the page in an answer {"result": {"url": "..."}}; nothing when "result" or
/// its "url" is absent or null. Throws PaymentError for text that is not JSON, a top-level
/// value that is not an object, a "result" that is not an object or a "url" that is not text.
std::optional<QString> pageAddress(const FunctionAnswer &answer)
{
    // Decoding can throw for a body that does not fit its charset; the text is re-encoded as UTF-8
    // because QJsonDocument parses bytes.
    const QString text = AnswerText::decode(answer.contentType, answer.body);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PaymentError(
            QStringLiteral("The answer is not JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        throw PaymentError(QStringLiteral("The answer is not a JSON object"));
    const QJsonValue result = document.object().value(QLatin1String("result"));
    // An absent or null result means the answer names no page, which gives false rather than an
    // error.
    if (result.isUndefined() || result.isNull())
        return std::nullopt;
    if (!result.isObject())
        throw PaymentError(QStringLiteral("The answer's \"result\" is not an object"));
    const QJsonValue url = result.toObject().value(QLatin1String("url"));
    if (url.isUndefined() || url.isNull())
        return std::nullopt;
    if (!url.isString())
        throw PaymentError(QStringLiteral("The answer's \"url\" is not text"));
    return url.toString();
}

/// Opens the page of a successful answer: false when the answer names none or the opener
/// cannot open it (then unopened hears of the page), true once it has been opened.
QCoro::Task<bool> openPage(FunctionAnswer answer, PaymentFunctions::UnopenedPage unopened)
{
    const std::optional<QString> text = pageAddress(answer);
    if (!text)
        co_return false;
    // StrictMode rejects malformed addresses instead of correcting them quietly.
    const QUrl address(*text, QUrl::StrictMode);
    if (!address.isValid())
        throw PaymentError(
            QStringLiteral("The page address is malformed: %1").arg(address.errorString()));
    // Only a web page is opened; another scheme would start whatever program claims it.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        throw PaymentError(QStringLiteral("The page address is not a web address"));
    // A page that did not open must not be reported as shown: the person is to be given its
    // address instead.
    bool opened = co_await qv::client::UrlOpener::canLaunch(address);
    if (opened)
        opened = co_await qv::client::UrlOpener::launch(address);
    // unopened receives only a valid http or https address and is optional.
    if (!opened && unopened)
        unopened(address);
    co_return opened;
}

} // namespace

void PaymentFunctions::setEnvironment(Environment environment)
{
    installedEnvironment() = std::move(environment);
}

PaymentFunctions::Environment PaymentFunctions::currentEnvironment()
{
    Environment environment = installedEnvironment();
    // With no settings function installed, the deployment settings file is read again at each
    // call.
    if (!environment.settings)
        environment.settings = &PaymentFunctionSettings::loadDeployment;
    return environment;
}

QCoro::Task<bool> PaymentFunctions::createSubscription(QString customerId, QString priceId,
                                                       QString locale, UnopenedPage unopened)
{
    // Built before the try so the catch block can send to it; unlike the others,
    // createSubscription's location text begins with "StackTrace: ".
    const FailureReport report(QStringLiteral("createSubscription"),
                               QStringLiteral("StackTrace: ") + caughtIn("createSubscription"));
    try {
        // Loading the settings happens inside the try, so an unreadable deployment file is
        // reported and gives false.
        const PaymentFunctionSettings settings = currentEnvironment().settings();
        const FunctionCall::Members members{
            {QStringLiteral("customerId"), customerId},
            {QStringLiteral("priceId"), priceId},
            {QStringLiteral("locale"), locale},
            {QStringLiteral("successUrl"),
             settings.checkoutSuccessUrl.toString(QUrl::FullyEncoded)},
            {QStringLiteral("cancelUrl"), settings.checkoutCancelUrl.toString(QUrl::FullyEncoded)},
        };
        const FunctionAnswer answer =
            co_await FunctionCall::post(settings.createSubscriptionUrl, members);
        // A refusal status ends the call with false and sends no report.
        if (answer.status != 200)
            co_return false;
        // Errors from decoding or opening the page fall through to the catch below and are
        // reported.
        co_return co_await openPage(answer, std::move(unopened));
    } catch (...) {
        // currentText is called inside the catch block, as it requires.
        report.send(PaymentError::currentText());
    }
    // Reached only after a caught failure, because every successful path has already returned.
    co_return false;
}

QCoro::Task<bool> PaymentFunctions::updateSubscription(QString subscriptionId, QString priceId)
{
    const FailureReport report(QStringLiteral("updateSubscription"),
                               caughtIn("updateSubscription"));
    try {
        const PaymentFunctionSettings settings = currentEnvironment().settings();
        const FunctionCall::Members members{
            {QStringLiteral("subscriptionId"), subscriptionId},
            {QStringLiteral("priceId"), priceId},
        };
        const FunctionAnswer answer =
            co_await FunctionCall::post(settings.updateSubscriptionUrl, members);
        // Only the status counts; the answer's body is not read.
        co_return answer.status == 200;
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return false;
}

QCoro::Task<bool> PaymentFunctions::cancelSubscription(QString subscriptionId)
{
    const FailureReport report(QStringLiteral("cancelSubscription"),
                               caughtIn("cancelSubscription"));
    try {
        const PaymentFunctionSettings settings = currentEnvironment().settings();
        const FunctionCall::Members members{{QStringLiteral("subscriptionId"), subscriptionId}};
        const FunctionAnswer answer =
            co_await FunctionCall::post(settings.cancelSubscriptionUrl, members);
        co_return answer.status == 200;
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return false;
}

QCoro::Task<bool> PaymentFunctions::updatePaymentInfo(QString customerId, UnopenedPage unopened)
{
    const FailureReport report(QStringLiteral("updatePaymentInfo"), caughtIn("updatePaymentInfo"));
    try {
        const PaymentFunctionSettings settings = currentEnvironment().settings();
        const FunctionCall::Members members{
            {QStringLiteral("customerId"), customerId},
            {QStringLiteral("successUrl"), settings.portalReturnUrl.toString(QUrl::FullyEncoded)},
        };
        const FunctionAnswer answer =
            co_await FunctionCall::post(settings.customerPortalUrl, members);
        if (answer.status != 200)
            co_return false;
        co_return co_await openPage(answer, std::move(unopened));
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return false;
}
