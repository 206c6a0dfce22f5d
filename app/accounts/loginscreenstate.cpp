/*
 * Holds the sign-in form and runs the screen's three actions as coroutines that reach the screen
 * through changed(), showMessage(), focus() and the host. handleLogin validates, signs in with
 * trimmed values, then offers an unverified user a new verification mail, hands a verified one to
 * the host's workspace, or reports the failure.
 */
#include "loginscreenstate.h"

#include "accountbackend.h"
#include "accountslog.h"
#include "errortexts.h"

#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <db_services/payments/product.h>
#include <db_services/reporting/crashreporter.h>
#include <dialogs/shareddialogs.h>

using qv::client::Auth;
using qv::client::AuthUser;
using qv::client::BackendError;

namespace {
const QString emailField = QStringLiteral("email");
const QString passwordField = QStringLiteral("password");
} // namespace

std::shared_ptr<LoginScreenState> LoginScreenState::create()
{
    // The constructor is private, so make_shared cannot reach it; shared ownership is needed for
    // shared_from_this() in the handlers.
    return std::shared_ptr<LoginScreenState>(new LoginScreenState);
}

// The form checks email before password, so a failing email is the field focused first.
LoginScreenState::LoginScreenState()
    : m_form({{emailField, FormRules::requiredEmail()}, {passwordField, FormRules::password(6)}})
{}

void LoginScreenState::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    emit changed();
}

QString LoginScreenState::unverifiedQuestion()
{
    return QStringLiteral("Your email is not verified yet. Would you like us to send another "
                          "verification email?");
}

QString LoginScreenState::verificationSentText()
{
    return QStringLiteral("We've sent you a verification email! Please check your inbox and "
                          "click on the link to verify your email address.");
}

QCoro::Task<> LoginScreenState::handleLogin()
{
    // keep holds a reference until the coroutine ends, so members stay valid after each co_await
    // even if the screen drops its pointer.
    const auto keep = shared_from_this();
    // On any validation error the screen is redrawn to show the messages and no request is made;
    // busy is not set on this path.
    if (const auto firstError = m_form.validate()) {
        emit changed();
        focus(*firstError);
        co_return;
    }
    // Emitted for a valid form too, clearing messages left by an earlier failed submission.
    emit changed();
    setBusy(true);
    const QString typedEmail = m_form.value(emailField);
    try {
        auto signIn = Auth::instance().signInWithEmailAndPassword(
            typedEmail.trimmed(), m_form.value(passwordField).trimmed());
        const AuthUser user = co_await std::move(signIn);
        // An empty uid ends the attempt with no message.
        if (!user.uid.isEmpty()) {
            if (!user.emailVerified) {
                auto question = SharedDialogs::confirmationDialog(context(), unverifiedQuestion());
                const std::optional<bool> consent = co_await std::move(question);
                // Only an explicit yes sends the mail; an empty answer compares unequal to true.
                if (consent == true) {
                    auto mail = Auth::instance().sendEmailVerification(user);
                    co_await std::move(mail);
                    auto dialog =
                        SharedDialogs::infoDialog(context(), QStringLiteral("Success"),
                                                  verificationSentText(), DialogIcon::success());
                    co_await std::move(dialog);
                }
            } else if (ScreenHost *h = host()) {
                h->replaceWithWorkScreen(user);
            }
        }
    } catch (const BackendError &error) {
        // Errors from the auth plugin are shown as wrong credentials whether or not the screen is
        // shown, and are not logged; other errors are shown and logged only while the screen is
        // shown.
        if (error.plugin() == QLatin1String("auth")) {
            showMessage(QStringLiteral("login failed. Incorrect email or password"), longMessage);
        } else if (shown()) {
            showMessage(QStringLiteral("login failed"), standardMessage);
            CrashReporter::setCustomKey(emailField, typedEmail);
            CrashReporter::log(QStringLiteral("Login failed with Error: ") + error.text() +
                               QStringLiteral(", at LoginScreenState::handleLogin"));
        }
    } catch (const std::exception &) {
        if (shown()) {
            showMessage(QStringLiteral("login failed"), standardMessage);
            CrashReporter::setCustomKey(emailField, typedEmail);
            CrashReporter::log(QStringLiteral("Login failed with Error: ") + ErrorTexts::current() +
                               QStringLiteral(", at LoginScreenState::handleLogin"));
        }
    }
    if (shown())
        setBusy(false);
}

QCoro::Task<> LoginScreenState::handleForgotPassword()
{
    const auto keep = shared_from_this();
    setBusy(true);
    const QString email = m_form.value(emailField).trimmed();
    // An address of spaces only counts as missing, and no request is sent.
    if (email.isEmpty()) {
        showMessage(QStringLiteral("Please provifde your email in the designated field and an "
                                   "email will be send to you to reset your password"),
                    standardMessage);
    } else {
        try {
            auto resetMail = Auth::instance().sendPasswordResetEmail(email);
            co_await std::move(resetMail);
            showMessage(QStringLiteral("An email has been sent to you to reset your email"),
                        standardMessage);
        } catch (const std::exception &) {
            // A refused reset is logged only; no message is shown for it.
            qCInfo(lcAccounts) << "password reset mail refused";
            CrashReporter::log(QStringLiteral("sendPasswordResetEmail failed. Email: ") + email +
                               QStringLiteral("}, \nError: ") + ErrorTexts::current());
        }
    }
    setBusy(false);
}

QCoro::Task<> LoginScreenState::handleSignUp()
{
    const auto keep = shared_from_this();
    // If reading the products throws, the exception leaves the coroutine and no screen is pushed.
    const QList<Product> products = co_await AccountBackend::readProducts();
    if (ScreenHost *h = host())
        h->pushSignUpScreen(products);
}
