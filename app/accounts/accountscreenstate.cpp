/*
 * Holds the account page's data and runs its actions as coroutines: the form values, the products,
 * the user's figures, and the loading, busy and password-visibility flags. All of this sits around
 * a user record that is shared with the caller and edited in place. load reads the products and
 * figures, and each handler reads the form, calls the backend or the database services, saves the
 * shared record with updateUser and reports the outcome through dialogs. Any change the page must
 * show is announced with changed.
 */
#include "accountscreenstate.h"

#include "accountbackend.h"
#include "accountslog.h"
#include "errortexts.h"
#include "planchoices.h"

#include <client/auth/auth.h>
#include <client/core/backenderror.h>
#include <db_schema/nonemarker.h>
#include <db_services/dbservices.h>
#include <db_services/reporting/crashreporter.h>
#include <dialogs/shareddialogs.h>
#include <localisation/localisation.h>

using qv::client::Auth;
using qv::client::BackendError;

namespace {

// Takes a Latin-1 localisation key and returns its translation in the current language.
QString key(const char *name)
{
    return translate(QLatin1String(name));
}

QCoro::Task<> failureDialog(QWidget *context, const char *text)
{
    auto dialog =
        SharedDialogs::infoDialog(context, key("errorOperation"), key(text), DialogIcon::failure());
    co_await std::move(dialog);
}

QCoro::Task<> successDialog(QWidget *context, const char *text)
{
    auto dialog =
        SharedDialogs::infoDialog(context, key("success"), key(text), DialogIcon::success());
    co_await std::move(dialog);
}

// The texts for a payment page that the browser could not be given: the person opens its
// address themselves.
QString unopenedCheckoutText(const QString &page)
{
    return QStringLiteral("Your account is now a full membership. The page for the payment could "
                          "not be opened in your browser: please open this address in your "
                          "browser, complete the payment, then sign in again.\n\n") +
           page;
}

QString unopenedPortalText(const QString &page)
{
    return QStringLiteral("The page for your payment details could not be opened in your "
                          "browser. Please open this address in your browser to update them:"
                          "\n\n") +
           page;
}

// The callback writes into the caller's string by reference, so that string must outlive the
// callback. Every caller awaits the backend call before its local string goes out of scope.
PaymentFunctions::UnopenedPage keepAddress(QString &address)
{
    return [&address](const QUrl &page) {
        // FullyEncoded gives the address in a form that can be pasted into a browser as it is.
        address = page.toString(QUrl::FullyEncoded);
    };
}

} // namespace

std::shared_ptr<AccountScreenState> AccountScreenState::create(std::shared_ptr<QVUser> user,
                                                               QString appDirectory)
{
    // The handlers call shared_from_this, which needs the object to be owned by a shared_ptr, so
    // instances are made only here.
    return std::shared_ptr<AccountScreenState>(
        new AccountScreenState(std::move(user), std::move(appDirectory)));
}

AccountScreenState::AccountScreenState(std::shared_ptr<QVUser> user, QString appDirectory)
    : m_user(std::move(user))
    , m_appDirectory(std::move(appDirectory))
{
    // The form starts as a copy of the record, and nothing reaches the record until a handler
    // copies the form back.
    m_form.setValue(QStringLiteral("first_name"), m_user->firstName);
    m_form.setValue(QStringLiteral("last_name"), m_user->lastName);
    m_form.setValue(QStringLiteral("company"), m_user->company);
    m_form.setValue(QStringLiteral("telephone"), m_user->telephone);
    m_form.setValue(QStringLiteral("country"), m_user->country);
    m_form.setValue(QStringLiteral("language"), m_user->language);
    // m_products is still empty at this point, so a user without a product gets whatever
    // firstPriceId gives for an empty list; load computes the plan again once the products are
    // read.
    m_form.setValue(QStringLiteral("products"), initialPlan());
}

void AccountScreenState::toggleShowPasswords()
{
    m_showPasswords = !m_showPasswords;
    emit changed();
}

QString AccountScreenState::casesText() const
{
    return QString::number(m_userInfo.cases);
}

QString AccountScreenState::usedStorageText() const
{
    // Two decimals and the unit from convertSize; for example, a size of 1.5 with unit "GB" shows
    // as "1.50 GB".
    return QString::number(m_usedStorage.size, 'f', 2) + QLatin1Char(' ') + m_usedStorage.unit;
}

QString AccountScreenState::accountTypeText() const
{
    return m_user->guest ? key("guest") : key("fullMember");
}

void AccountScreenState::selectPlan(const QString &priceId)
{
    m_form.setValue(QStringLiteral("products"), priceId);
    emit changed();
}

QString AccountScreenState::initialPlan() const
{
    // A stored product wins; otherwise the first price among the products; otherwise an empty
    // string, meaning no plan is selected.
    if (m_user->productId != noneMarker)
        return m_user->productId;
    return PlanChoices::firstPriceId(m_products).value_or(QString());
}

QCoro::Task<> AccountScreenState::load()
{
    // Keeps the state alive across the awaits below even if the page is destroyed in the meantime.
    const auto keep = shared_from_this();
    m_products = co_await AccountBackend::readProducts();
    auto figures = DBServices::instance().getUserInfo(m_user->userId);
    m_userInfo = co_await std::move(figures);
    // The raw size from the user info is turned into a value and a unit; the change-plan check
    // compares this converted value with a plan's limit.
    m_usedStorage = DBServices::convertSize(m_userInfo.size);
    // When no page is shown, the figures are kept but the plan and the loading flag are left alone
    // and no change is announced.
    if (!shown())
        co_return;
    m_form.setValue(QStringLiteral("products"), initialPlan());
    m_loading = false;
    emit changed();
}

QCoro::Task<> AccountScreenState::handleUpdateProfile()
{
    const auto keep = shared_from_this();
    // The record is changed in place before the checks below, so the edited values stay in the
    // shared user object even when a later step returns without saving.
    QVUser &user = *m_user;
    const QString company = formValue(QStringLiteral("company")).trimmed();
    const QString telephone = formValue(QStringLiteral("telephone")).trimmed();
    const QString language = formValue(QStringLiteral("language"));
    user.firstName = formValue(QStringLiteral("first_name")).trimmed();
    user.lastName = formValue(QStringLiteral("last_name")).trimmed();
    // An empty company becomes the translated "individual" text, an empty telephone becomes the
    // none marker, and an empty language becomes "en". The names and country are saved as trimmed,
    // even when empty.
    user.company = company.isEmpty() ? key("individual") : company;
    user.country = formValue(QStringLiteral("country")).trimmed();
    user.telephone = telephone.isEmpty() ? QString(noneMarker) : telephone;
    user.language = language.isEmpty() ? QStringLiteral("en") : language;

    const QString password = formValue(QStringLiteral("password")).trimmed();
    const QString confirmation = formValue(QStringLiteral("confirm_password")).trimmed();
    // Both entries are trimmed before they are compared, so two entries that differ only in
    // surrounding spaces count as equal.
    if (password != confirmation) {
        auto dialog = failureDialog(context(), "passwordsDoNotMatch");
        co_await std::move(dialog);
        co_return;
    }
    // With both password fields empty, only the record is saved; the language change is applied
    // after the success dialog, and only on this path.
    if (password.isEmpty()) {
        auto save = DBServices::instance().updateUser(user);
        [[maybe_unused]] const bool saved = co_await std::move(save);
        auto dialog2 = successDialog(context(), "accountUpdated");
        co_await std::move(dialog2);
        emit changed();
        Localisation::instance().setLanguage(user.language);
        co_return;
    }

    // A password change needs a signed-in user; without one, nothing is saved.
    if (!Auth::instance().currentUser()) {
        auto dialog3 = failureDialog(context(), "accountNotUpdated");
        co_await std::move(dialog3);
        co_return;
    }
    std::optional<QString> refusal;
    // co_await cannot appear in a catch handler, so the auth error text is kept and the dialog is
    // shown after the try. Errors from any other plugin propagate to the caller.
    try {
        auto passwordChange = Auth::instance().updatePassword(password);
        co_await std::move(passwordChange);
    } catch (const BackendError &error) {
        if (error.plugin() != QLatin1String("auth"))
            throw;
        refusal = error.text();
    }
    if (refusal) {
        auto dialog4 = SharedDialogs::infoDialog(context(), key("errorOperation"),
                                                 ErrorTexts::withoutBracketedParts(*refusal),
                                                 DialogIcon::failure());
        co_await std::move(dialog4);
        CrashReporter::setUserIdentifier(user.userId);
        CrashReporter::setCustomKey(QStringLiteral("user email"), user.email);
        CrashReporter::setCustomKey(QStringLiteral("userId"), user.userId);
        CrashReporter::log(QStringLiteral("Udating password failed with Error: ") + *refusal +
                           QStringLiteral(", at AccountScreenState::handleUpdateProfile"));
        co_return;
    }
    auto save = DBServices::instance().updateUser(user);
    [[maybe_unused]] const bool saved = co_await std::move(save);
    auto dialog5 = successDialog(context(), "accountUpdated");
    co_await std::move(dialog5);
}

QCoro::Task<> AccountScreenState::handleUpgradeSubscription()
{
    const auto keep = shared_from_this();
    // Only a user with no subscription can upgrade; in that case the busy indicator is never set.
    if (m_user->subscriptionId != noneMarker)
        co_return;
    setBusy(true);
    const QString priceId = formValue(QStringLiteral("products"));
    // The checkout opens in the browser when it works; the outcome depends only on whether
    // the customer record appears.
    QString unopenedPage;
    auto checkout = AccountBackend::createSubscription(m_user->stripeId, priceId, m_user->language,
                                                       keepAddress(unopenedPage));
    [[maybe_unused]] const bool opened = co_await std::move(checkout);
    // The outcome depends only on whether CustomerIdWait finds a customer id for the e-mail, using
    // the backend lookup and m_pause; whether the checkout page opened does not matter.
    auto wait = CustomerIdWait::run(m_user->email, CustomerIdWait::backendLookup(), m_pause);
    const std::optional<QString> customerId = co_await std::move(wait);
    if (!customerId) {
        auto dialog = failureDialog(context(), "subscriptionNotCreated");
        co_await std::move(dialog);
    } else {
        // Becomes a full member with the found customer id and the chosen price, but
        // subscriptionId is not set here.
        m_user->guest = false;
        m_user->stripeId = *customerId;
        m_user->productId = priceId;
        auto save = DBServices::instance().updateUser(*m_user);
        [[maybe_unused]] const bool saved = co_await std::move(save);
        // If the browser could not be given the checkout page, the dialog carries the address to
        // open by hand instead of the stock success text.
        auto dialog2 = unopenedPage.isEmpty()
                           ? successDialog(context(), "upgradeSuccess")
                           : SharedDialogs::infoDialog(context(), key("success"),
                                                       unopenedCheckoutText(unopenedPage),
                                                       DialogIcon::success());
        co_await std::move(dialog2);
        // After an upgrade the app goes back to sign-in when there is a host; either way, busy is
        // cleared afterwards.
        if (ScreenHost *h = host())
            h->restartAtSignIn();
    }
    setBusy(false);
}

QCoro::Task<> AccountScreenState::handleChangeSubscription()
{
    const auto keep = shared_from_this();
    // Busy is set before the subscription check, so a user without a subscription sees the
    // indicator only briefly and nothing else happens.
    setBusy(true);
    if (m_user->subscriptionId != noneMarker) {
        const QString priceId = formValue(QStringLiteral("products"));
        const int limit = PlanChoices::storageLimitGB(m_products, priceId);
        // planFits compares the used storage with the chosen plan's limit in GB; the plan counts
        // as allowed only when the usage fits.
        const bool allowed = PlanChoices::planFits(m_usedStorage, limit);
        // Choosing the current plan again is reported before the storage check is looked at.
        if (priceId == m_user->productId) {
            [[maybe_unused]] auto shownLater =
                SharedDialogs::infoDialog(context(), key("errorOperation"),
                                          key("selectNewSubscription"), DialogIcon::success());
        } else if (allowed) {
            auto change = AccountBackend::updateSubscription(m_user->subscriptionId, priceId);
            const bool updated = co_await std::move(change);
            // The record is changed and saved only after the payment service confirms the change.
            if (updated) {
                m_user->guest = false;
                m_user->productId = priceId;
                auto save = DBServices::instance().updateUser(*m_user);
                [[maybe_unused]] const bool saved = co_await std::move(save);
                auto dialog = successDialog(context(), "subscriptionUpdated");
                co_await std::move(dialog);
            } else {
                auto dialog2 = failureDialog(context(), "subscriptionNotUpdated");
                co_await std::move(dialog2);
            }
        } else {
            [[maybe_unused]] auto shownLater = SharedDialogs::infoDialog(
                context(), key("errorOperation"), key("tooSmallProduct"), DialogIcon::success());
        }
    }
    setBusy(false);
}

QCoro::Task<> AccountScreenState::handleUpdatePaymentInfo()
{
    const auto keep = shared_from_this();
    // Only users with a subscription can reach the payment portal; otherwise nothing happens and
    // busy is never set.
    if (m_user->subscriptionId == noneMarker)
        co_return;
    setBusy(true);
    QString unopenedPage;
    // Three outcomes: the portal opened; the browser could not be given the portal, so the address
    // is shown; or the call failed without an address.
    if (co_await AccountBackend::updatePaymentInfo(m_user->stripeId, keepAddress(unopenedPage))) {
        [[maybe_unused]] auto shownLater = SharedDialogs::infoDialog(
            context(), key("success"), key("thankYouForUpdating"), DialogIcon::success());
    } else if (!unopenedPage.isEmpty()) {
        auto dialog =
            SharedDialogs::infoDialog(context(), key("errorOperation"),
                                      unopenedPortalText(unopenedPage), DialogIcon::failure());
        co_await std::move(dialog);
    } else {
        auto dialog = failureDialog(context(), "paymentInfoNotUpdated");
        co_await std::move(dialog);
    }
    setBusy(false);
}

QCoro::Task<> AccountScreenState::handleCancelSubscription()
{
    const auto keep = shared_from_this();
    if (m_user->subscriptionId == noneMarker)
        co_return;
    setBusy(true);
    auto question = SharedDialogs::confirmationDialog(context(), key("deleteCasesConfirm"));
    // The dialog may end with no answer; only an explicit true goes ahead, while false or no
    // answer just clears busy.
    const std::optional<bool> consent = co_await std::move(question);
    if (consent == true) {
        // The cases are looked up and deleted only after the payment service confirms the
        // cancellation.
        if (!co_await AccountBackend::cancelSubscription(m_user->subscriptionId)) {
            auto dialog = failureDialog(context(), "subscriptionNotCanceled");
            co_await std::move(dialog);
        } else {
            auto ownedCases = DBServices::instance().findManyCasesOwnedByUser(m_user->userId);
            const QList<QVCase> owned = co_await std::move(ownedCases);
            // Started one after another without waiting; they run beside the record update
            // and the dialog, and all finish before the sign-out.
            std::vector<QCoro::Task<>> deletions;
            for (const QVCase &qvCase : owned)
                deletions.push_back(
                    DBServices::instance().deleteCase(qvCase.caseId, m_appDirectory));
            // The record goes back to a guest with no product and no subscription; the customer id
            // is kept.
            m_user->guest = true;
            m_user->productId = noneMarker;
            m_user->subscriptionId = noneMarker;
            auto save = DBServices::instance().updateUser(*m_user);
            [[maybe_unused]] const bool saved = co_await std::move(save);
            auto dialog2 = successDialog(context(), "subscriptionCanceled");
            co_await std::move(dialog2);
            for (QCoro::Task<> &deletion : deletions)
                co_await std::move(deletion);
            try {
                co_await Auth::instance().signOut();
            } catch (const BackendError &error) {
                // The subscription is cancelled and the cases are gone: the page is left all the
                // same, and the sign-in screen asks for the credentials as after an upgrade.
                qCWarning(lcAccounts) << "sign-out after the cancellation failed:" << error.text();
            }
            // Sign-in is restarted whether or not the sign-out succeeded.
            if (ScreenHost *h = host())
                h->restartAtSignIn();
        }
    }
    setBusy(false);
}
