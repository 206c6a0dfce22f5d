/*
 * Validates the guest form, creates the guest's sign-in account through createUserWithoutSignIn,
 * and writes the guest's user record. handleCreateGuest works through the attached host: it
 * focuses fields, opens dialogs over context(), and closes the screen with close(), which passes
 * the result on only when a host is still attached. A backend error from the auth plugin shows a
 * message and leaves the screen open. Any other error is logged and recorded, and the screen
 * closes with false.
 */
#include "createguestscreenstate.h"

#include "accountrecords.h"
#include "errortexts.h"

#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <db_services/reporting/crashreporter.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>

using qv::client::Auth;
using qv::client::AuthUser;
using qv::client::BackendError;

namespace {

const QString passwordField = QStringLiteral("password");

// Only typed fields have rules; email and language, set by the constructor and by the language
// selector, carry none here.
QList<FieldRules> guestRules()
{
    return {
        {QStringLiteral("first_name"), FormRules::name()},
        {QStringLiteral("last_name"), FormRules::name()},
        {QStringLiteral("company"), FormRules::optionalShortText()},
        {QStringLiteral("telephone"), FormRules::optionalShortText()},
        {QStringLiteral("country"), FormRules::name()},
        {passwordField, FormRules::password(6)},
        {QStringLiteral("confirm_password"),
         {FormRules::required(), FormRules::sameAs(passwordField)}},
    };
}

} // namespace

std::shared_ptr<CreateGuestScreenState> CreateGuestScreenState::create(QString email)
{
    return std::shared_ptr<CreateGuestScreenState>(new CreateGuestScreenState(std::move(email)));
}

CreateGuestScreenState::CreateGuestScreenState(QString email)
    : m_email(std::move(email))
    , m_form(guestRules())
{
    m_form.setValue(QStringLiteral("email"), m_email);
    m_form.setValue(QStringLiteral("language"), QStringLiteral("en"));
}

void CreateGuestScreenState::toggleShowPasswords()
{
    m_showPasswords = !m_showPasswords;
    emit changed();
}

QCoro::Task<> CreateGuestScreenState::handleCreateGuest()
{
    // keep holds the state alive across the awaits, even if the screen that owns the other
    // reference is deleted in the meantime.
    const auto keep = shared_from_this();
    if (const auto firstError = m_form.validate()) {
        // The view is redrawn after validation, before focus moves to the first failing field.
        emit changed();
        focus(*firstError);
        auto dialog = SharedDialogs::infoDialog(context(), QStringLiteral("Failed"),
                                                QStringLiteral("Please correct your input and try "
                                                               "again"),
                                                DialogIcon::failure());
        co_await std::move(dialog);
        co_return;
    }
    emit changed();
    setBusy(true);
    // The values are copied once, so the record below uses what was validated even if the form
    // changes during the awaits.
    const FormValues values = m_form.values();
    std::optional<QString> unexpectedError;
    try {
        // The member stays signed in: the guest's account is created beside it.
        auto creation = Auth::instance().createUserWithoutSignIn(
            m_email, values.value(passwordField).trimmed());
        const AuthUser user = co_await std::move(creation);
        // An empty uid counts as a failed creation: no record is written and the screen closes
        // with false.
        if (user.uid.isEmpty()) {
            auto dialog2 = SharedDialogs::infoDialog(
                context(), translate(QStringLiteral("errorOperation")),
                translate(QStringLiteral("guestCreatedMsgfailed")), DialogIcon::failure());
            co_await std::move(dialog2);
            close(false);
        } else {
            QVUser record = AccountRecords::newUser(user.uid);
            record.firstName = values.value(QStringLiteral("first_name"));
            record.lastName = values.value(QStringLiteral("last_name"));
            record.country = values.value(QStringLiteral("country"));
            record.email = m_email;
            record.company = AccountRecords::orNone(values.value(QStringLiteral("company")));
            record.telephone = AccountRecords::orNone(values.value(QStringLiteral("telephone")));
            record.guest = true;
            record.language = values.value(QStringLiteral("language"));
            auto write = AccountRecords::write(record);
            co_await std::move(write);
            auto dialog3 = SharedDialogs::infoDialog(
                context(), translate(QStringLiteral("guestCreated")),
                translate(QStringLiteral("guestCreatedMsg")), DialogIcon::success());
            co_await std::move(dialog3);
            close(true);
        }
    } catch (const BackendError &error) {
        // An auth error leaves the screen open so the input can be corrected; unexpectedError
        // stays empty, so nothing is reported.
        if (error.plugin() == QLatin1String("auth"))
            showMessage(QStringLiteral("Error message: ") + error.message(), standardMessage);
        else
            unexpectedError = error.text();
    } catch (const std::exception &) {
        unexpectedError = ErrorTexts::current();
    }
    // The dialog is awaited here, outside the handlers, because co_await is not allowed inside a
    // catch block; unexpectedError carries the text out of it.
    if (unexpectedError) {
        CrashReporter::log(QStringLiteral("Login failed. Email: ") +
                           m_form.value(QStringLiteral("email")) + QStringLiteral("}, \nError: ") +
                           *unexpectedError);
        CrashReporter::recordError(*unexpectedError,
                                   QStringLiteral("at CreateGuestScreenState::handleCreateGuest"),
                                   false);
        auto dialog4 = SharedDialogs::infoDialog(
            context(), translate(QStringLiteral("errorOperation")),
            translate(QStringLiteral("guestCreatedMsgfailed")), DialogIcon::failure());
        co_await std::move(dialog4);
        close(false);
    }
    // This also runs after close(), since keep can hold the state alive beyond the screen.
    setBusy(false);
}

void CreateGuestScreenState::close(bool result)
{
    // Without an attached host, the result is dropped.
    if (ScreenHost *h = host())
        h->closeScreen(result);
}
