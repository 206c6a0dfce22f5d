/*
 * Holds the registration form's data and runs the sign-up. create() puts the state behind a
 * shared_ptr and starts reading the licence, so each coroutine can pin the object with
 * shared_from_this while it waits. Each setter updates its own copy and the FormModel entry of the
 * same name, then emits changed for a redraw. handleSignUp() asks for the licence, validates, sets
 * busy and calls register_(). register_() creates the auth user, waits for the payment customer id
 * (deleting the user if none appears), opens a checkout for full members, sends the verification
 * mail, writes the user record and closes the screen.
 */
#include "signupscreenstate.h"

#include "accountbackend.h"
#include "accountrecords.h"
#include "accountslog.h"
#include "accountsmodule.h"
#include "errortexts.h"
#include "planchoices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <db_schema/nonemarker.h>
#include <db_services/reporting/crashreporter.h>
#include <db_services/serviceerror.h>
#include <dialogs/shareddialogs.h>
#include <localisation/assets.h>

using qv::client::Auth;
using qv::client::AuthUser;
using qv::client::BackendError;

namespace {

const QString emailField = QStringLiteral("email");
const QString passwordField = QStringLiteral("password");
const QString guestType = QStringLiteral("Guest");

// These are per-field rules for the form model, keyed by the same names the view and the setters
// use. Company and telephone are optional. confirm_password must be present and equal password.
QList<FieldRules> signUpRules()
{
    return {
        {QStringLiteral("first_name"), FormRules::name()},
        {QStringLiteral("last_name"), FormRules::name()},
        {QStringLiteral("company"), FormRules::optionalShortText()},
        {QStringLiteral("telephone"), FormRules::optionalShortText()},
        {emailField, FormRules::requiredEmail()},
        {QStringLiteral("country"), FormRules::name()},
        {passwordField, FormRules::password(6)},
        {QStringLiteral("confirm_password"),
         {FormRules::required(), FormRules::sameAs(passwordField)}},
    };
}

} // namespace

std::shared_ptr<SignUpScreenState> SignUpScreenState::create(QList<Product> products)
{
    // new is used rather than make_shared because the constructor is private. The object must be
    // owned by a shared_ptr before loadLicense calls shared_from_this.
    std::shared_ptr<SignUpScreenState> state(new SignUpScreenState(std::move(products)));
    // The task is dropped unawaited. Its result arrives through changed, or through the error
    // report when the licence cannot be read.
    [[maybe_unused]] auto loading = state->loadLicense();
    return state;
}

SignUpScreenState::SignUpScreenState(QList<Product> products)
    : m_products(std::move(products))
    , m_form(signUpRules())
{
    // With no products the plan is an empty string, and that empty string is also stored in the
    // form's "products" entry.
    m_selectedPlan = PlanChoices::firstPriceId(m_products).value_or(QString());
    // The form is seeded with the defaults the screen shows, so an untouched form still carries
    // account type, plan and language into the submitted values.
    m_form.setValue(QStringLiteral("account_type"), m_selectedAccountType);
    m_form.setValue(QStringLiteral("products"), m_selectedPlan);
    m_form.setValue(QStringLiteral("language"), QStringLiteral("en"));
}

void SignUpScreenState::toggleShowPasswords()
{
    m_showPasswords = !m_showPasswords;
    emit changed();
}

void SignUpScreenState::selectAccountType(const QString &type)
{
    m_selectedAccountType = type;
    m_form.setValue(QStringLiteral("account_type"), type);
    emit changed();
}

void SignUpScreenState::selectPlan(const QString &priceId)
{
    // A guest's plan pick is dropped without a redraw, leaving m_selectedPlan and the form entry
    // unchanged.
    if (m_selectedAccountType == guestType)
        return;
    m_selectedPlan = priceId;
    m_form.setValue(QStringLiteral("products"), priceId);
    emit changed();
}

QString SignUpScreenState::fullMemberSuccessText(const QString &unopenedPage)
{
    // An empty unopenedPage selects the text saying the payment session was opened. Any other
    // value is appended as an address for the user to open by hand.
    const QString payment =
        unopenedPage.isEmpty()
            ? QStringLiteral("We\u2019ve opened a secure Stripe session for you to enter your "
                             "payment details. Please complete your payment information to "
                             "proceed.")
            : QStringLiteral("The secure Stripe session for your payment details could not be "
                             "opened in your browser. Please open this address in your browser "
                             "and complete your payment information to proceed:\n\n") +
                  unopenedPage;
    return QStringLiteral("Thank you for signing up with quorvel. ") + payment +
           QStringLiteral("\n\nAdditionally, we\u2019ve sent you a verification email. Check "
                          "your inbox and follow the instructions to verify your email.\n\nOnce "
                          "you completed the payment and verified your email you\u2019ll be "
                          "able to log in.");
}

QString SignUpScreenState::guestSuccessText()
{
    return QStringLiteral("Verification email has been sent to you. Please check your inbox, "
                          "verify your email then login!");
}

QString SignUpScreenState::failedSignUpText()
{
    return QStringLiteral("We could not sign you up. Please restart the application and try "
                          "again");
}

QCoro::Task<> SignUpScreenState::loadLicense()
{
    // This keeps the object alive for the whole coroutine even if the screen releases its pointer.
    const auto keep = shared_from_this();
    // Read once at creation; nothing to wait for, the file is local and small.
    QFile file(Assets::path(QStringLiteral("assets/json/license.json")));
    const bool opened = file.open(QIODevice::ReadOnly);
    const QJsonDocument json = QJsonDocument::fromJson(opened ? file.readAll() : QByteArray());
    const QJsonValue license = json.object().value(QStringLiteral("license"));
    // A missing file, invalid JSON or a non-string "license" all end here. An unopened file parses
    // as an empty document, which is not an object. The text stays "Loading..." and the failure is
    // reported, not thrown.
    if (!json.isObject() || !license.isString()) {
        qCWarning(lcAccounts) << "licence text unreadable:" << file.fileName();
        AccountsModule::reportUncaught(
            std::make_exception_ptr(
                ServiceError(QStringLiteral("licence asset unreadable: ") + file.fileName())),
            QStringLiteral("at SignUpScreenState::loadLicense"));
        co_return;
    }
    m_licenseText = license.toString();
    emit changed();
}

QCoro::Task<bool> SignUpScreenState::showLicenseAgreement()
{
    const auto keep = shared_from_this();
    // With no attached host there is nowhere to show the agreement, so it counts as declined.
    ScreenHost *h = host();
    if (!h)
        co_return false;
    auto licence = h->showLicenseAgreement(m_licenseText);
    co_return co_await std::move(licence);
}

QCoro::Task<> SignUpScreenState::handleSignUp()
{
    const auto keep = shared_from_this();
    // Declining the licence ends the sign-up silently, before any validation.
    const bool accepted = co_await showLicenseAgreement();
    if (!accepted)
        co_return;
    // changed is emitted so refresh() shows every field's message. Focus then moves to the first
    // failing field before the dialog appears.
    if (const auto firstError = m_form.validate()) {
        emit changed();
        focus(*firstError);
        auto dialog = SharedDialogs::infoDialog(context(), QStringLiteral("Failed"),
                                                QStringLiteral("Please correct your input and try "
                                                               "again"),
                                                DialogIcon::failure());
        co_await std::move(dialog);
        co_return;
    }
    // On success changed is emitted too, so refresh() shows the messages of the now-valid form
    // before the request.
    emit changed();
    setBusy(true);
    // The values are copied into a local before the request, so edits made while busy do not reach
    // register_.
    const FormValues values = m_form.values();
    try {
        auto registration = register_(values);
        co_await std::move(registration);
    } catch (const BackendError &error) {
        // Errors from the auth plugin are shown with their own message and not reported. Any other
        // back-end error, like a std::exception, is logged with the e-mail, recorded and shown as
        // a sign-up failure.
        if (error.plugin() == QLatin1String("auth")) {
            showMessage(QStringLiteral("Error message: ") + error.message(), standardMessage);
        } else {
            const QString text = error.text();
            CrashReporter::log(QStringLiteral("Login failed. Email: ") + m_form.value(emailField) +
                               QStringLiteral("}, \nError: ") + text);
            CrashReporter::recordError(text, QStringLiteral("at SignUpScreenState::handleSignUp"),
                                       false);
            showMessage(QStringLiteral("Signup failed. Error: ") + text, standardMessage);
        }
    } catch (const std::exception &) {
        const QString text = ErrorTexts::current();
        CrashReporter::log(QStringLiteral("Login failed. Email: ") + m_form.value(emailField) +
                           QStringLiteral("}, \nError: ") + text);
        CrashReporter::recordError(text, QStringLiteral("at SignUpScreenState::handleSignUp"),
                                   false);
        showMessage(QStringLiteral("Signup failed. Error: ") + text, standardMessage);
    }
    // This is reached after success and after each caught error, so the buttons come back.
    setBusy(false);
}

QCoro::Task<> SignUpScreenState::register_(FormValues values)
{
    // Both the e-mail and the password are trimmed before they reach Auth.
    const QString email = values.value(emailField).trimmed();
    auto creation = Auth::instance().createUserWithEmailAndPassword(
        email, values.value(passwordField).trimmed());
    const AuthUser user = co_await std::move(creation);
    // An empty uid is taken as a failed creation.
    const bool created = !user.uid.isEmpty();
    if (created) {
        // The callback stores each value the wait passes along, so paymentCustomerId() follows the
        // lookup while it runs. The final result then overwrites it.
        auto wait = CustomerIdWait::run(
            email, CustomerIdWait::backendLookup(), m_pause,
            [this](const std::optional<QString> &attempt) { m_paymentCustomerId = attempt; });
        const std::optional<QString> found = co_await std::move(wait);
        m_paymentCustomerId = found;
        // If no customer id was found, the new auth user is deleted again, so no account remains
        // without a payment customer.
        if (!m_paymentCustomerId) {
            auto deletion = Auth::instance().deleteUser(user);
            co_await std::move(deletion);
        }
    }
    // Both a failed creation and a missing customer end in the same failure dialog without
    // throwing, so handleSignUp's catch blocks are not reached.
    if (!created || !m_paymentCustomerId) {
        auto dialog = SharedDialogs::infoDialog(context(), QStringLiteral("Failed"),
                                                failedSignUpText(), DialogIcon::failure());
        co_await std::move(dialog);
        co_return;
    }

    const bool guest = values.value(QStringLiteral("account_type")) == guestType;
    const QString language = values.value(QStringLiteral("language"));
    const QString priceId = values.value(QStringLiteral("products"));
    QString unopenedPage;
    // Guests skip the checkout, and the record stores the none marker instead of a price id.
    if (!guest) {
        // The registration goes on whatever the checkout request gave; the back end records
        // the payment later.
        auto checkout = AccountBackend::createSubscription(
            *m_paymentCustomerId, priceId, language, [&unopenedPage](const QUrl &page) {
                unopenedPage = page.toString(QUrl::FullyEncoded);
            });
        [[maybe_unused]] const bool opened = co_await std::move(checkout);
    }
    auto mail = Auth::instance().sendEmailVerification(user);
    co_await std::move(mail);

    QVUser record = AccountRecords::newUser(user.uid);
    record.firstName = values.value(QStringLiteral("first_name"));
    record.lastName = values.value(QStringLiteral("last_name"));
    record.country = values.value(QStringLiteral("country"));
    record.email = values.value(emailField);
    // An empty company or telephone goes through orNone instead of being stored as it is.
    record.company = AccountRecords::orNone(values.value(QStringLiteral("company")));
    record.telephone = AccountRecords::orNone(values.value(QStringLiteral("telephone")));
    record.stripeId = *m_paymentCustomerId;
    record.productId = guest ? QString(noneMarker) : priceId;
    record.guest = guest;
    record.language = language;
    auto write = AccountRecords::write(record);
    co_await std::move(write);

    auto dialog2 = SharedDialogs::infoDialog(
        context(), QStringLiteral("Success"),
        guest ? guestSuccessText() : fullMemberSuccessText(unopenedPage), DialogIcon::success());
    co_await std::move(dialog2);
    // The screen closes only after the success dialog is dismissed, and only if a host is still
    // attached.
    if (ScreenHost *h = host())
        h->closeScreen(std::nullopt);
}
