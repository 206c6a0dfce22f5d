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

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

QCoro::Task<> failureDialog(QWidget *context, const char *text)
{
    co_await SharedDialogs::infoDialog(context, key("errorOperation"), key(text),
                                       DialogIcon::failure());
}

QCoro::Task<> successDialog(QWidget *context, const char *text)
{
    co_await SharedDialogs::infoDialog(context, key("success"), key(text), DialogIcon::success());
}

} // namespace

std::shared_ptr<AccountScreenState> AccountScreenState::create(std::shared_ptr<QVUser> user,
                                                               QString appDirectory)
{
    return std::shared_ptr<AccountScreenState>(
        new AccountScreenState(std::move(user), std::move(appDirectory)));
}

AccountScreenState::AccountScreenState(std::shared_ptr<QVUser> user, QString appDirectory)
    : m_user(std::move(user))
    , m_appDirectory(std::move(appDirectory))
{
    m_form.setValue(QStringLiteral("first_name"), m_user->firstName);
    m_form.setValue(QStringLiteral("last_name"), m_user->lastName);
    m_form.setValue(QStringLiteral("company"), m_user->company);
    m_form.setValue(QStringLiteral("telephone"), m_user->telephone);
    m_form.setValue(QStringLiteral("country"), m_user->country);
    m_form.setValue(QStringLiteral("language"), m_user->language);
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
    if (m_user->productId != noneMarker)
        return m_user->productId;
    return PlanChoices::firstPriceId(m_products).value_or(QString());
}

QCoro::Task<> AccountScreenState::load()
{
    const auto keep = shared_from_this();
    m_products = co_await AccountBackend::readProducts();
    m_userInfo = co_await DBServices::instance().getUserInfo(m_user->userId);
    m_usedStorage = DBServices::convertSize(m_userInfo.size);
    if (!shown())
        co_return;
    m_form.setValue(QStringLiteral("products"), initialPlan());
    m_loading = false;
    emit changed();
}

QCoro::Task<> AccountScreenState::handleUpdateProfile()
{
    const auto keep = shared_from_this();
    QVUser &user = *m_user;
    const QString company = formValue(QStringLiteral("company")).trimmed();
    const QString telephone = formValue(QStringLiteral("telephone")).trimmed();
    const QString language = formValue(QStringLiteral("language"));
    user.firstName = formValue(QStringLiteral("first_name")).trimmed();
    user.lastName = formValue(QStringLiteral("last_name")).trimmed();
    user.company = company.isEmpty() ? key("individual") : company;
    user.country = formValue(QStringLiteral("country")).trimmed();
    user.telephone = telephone.isEmpty() ? QString(noneMarker) : telephone;
    user.language = language.isEmpty() ? QStringLiteral("en") : language;

    const QString password = formValue(QStringLiteral("password")).trimmed();
    const QString confirmation = formValue(QStringLiteral("confirm_password")).trimmed();
    if (password != confirmation) {
        co_await failureDialog(context(), "passwordsDoNotMatch");
        co_return;
    }
    if (password.isEmpty()) {
        [[maybe_unused]] const bool saved = co_await DBServices::instance().updateUser(user);
        co_await successDialog(context(), "accountUpdated");
        emit changed();
        Localisation::instance().setLanguage(user.language);
        co_return;
    }

    if (!Auth::instance().currentUser()) {
        co_await failureDialog(context(), "accountNotUpdated");
        co_return;
    }
    std::optional<QString> refusal;
    try {
        co_await Auth::instance().updatePassword(password);
    } catch (const BackendError &error) {
        if (error.plugin() != QLatin1String("auth"))
            throw;
        refusal = error.text();
    }
    if (refusal) {
        co_await SharedDialogs::infoDialog(context(), key("errorOperation"),
                                           ErrorTexts::withoutBracketedParts(*refusal),
                                           DialogIcon::failure());
        CrashReporter::setUserIdentifier(user.userId);
        CrashReporter::setCustomKey(QStringLiteral("user email"), user.email);
        CrashReporter::setCustomKey(QStringLiteral("userId"), user.userId);
        CrashReporter::log(QStringLiteral("Udating password failed with Error: ") + *refusal +
                           QStringLiteral(", at AccountScreenState::handleUpdateProfile"));
        co_return;
    }
    [[maybe_unused]] const bool saved = co_await DBServices::instance().updateUser(user);
    co_await successDialog(context(), "accountUpdated");
}

QCoro::Task<> AccountScreenState::handleUpgradeSubscription()
{
    const auto keep = shared_from_this();
    if (m_user->subscriptionId != noneMarker)
        co_return;
    setBusy(true);
    const QString priceId = formValue(QStringLiteral("products"));
    // The checkout opens in the browser when it works; the outcome depends only on whether
    // the customer record appears.
    [[maybe_unused]] const bool opened =
        co_await AccountBackend::createSubscription(m_user->stripeId, priceId, m_user->language);
    const std::optional<QString> customerId =
        co_await CustomerIdWait::run(m_user->email, CustomerIdWait::backendLookup(), m_pause);
    if (!customerId) {
        co_await failureDialog(context(), "subscriptionNotCreated");
    } else {
        m_user->guest = false;
        m_user->stripeId = *customerId;
        m_user->productId = priceId;
        [[maybe_unused]] const bool saved = co_await DBServices::instance().updateUser(*m_user);
        co_await successDialog(context(), "upgradeSuccess");
        if (ScreenHost *h = host())
            h->restartAtSignIn();
    }
    setBusy(false);
}

QCoro::Task<> AccountScreenState::handleChangeSubscription()
{
    const auto keep = shared_from_this();
    setBusy(true);
    if (m_user->subscriptionId != noneMarker) {
        const QString priceId = formValue(QStringLiteral("products"));
        const int limit = PlanChoices::storageLimitGB(m_products, priceId);
        const bool allowed = PlanChoices::planFits(m_usedStorage, limit);
        if (priceId == m_user->productId) {
            [[maybe_unused]] auto shownLater =
                SharedDialogs::infoDialog(context(), key("errorOperation"),
                                          key("selectNewSubscription"), DialogIcon::success());
        } else if (allowed) {
            const bool updated =
                co_await AccountBackend::updateSubscription(m_user->subscriptionId, priceId);
            if (updated) {
                m_user->guest = false;
                m_user->productId = priceId;
                [[maybe_unused]] const bool saved =
                    co_await DBServices::instance().updateUser(*m_user);
                co_await successDialog(context(), "subscriptionUpdated");
            } else {
                co_await failureDialog(context(), "subscriptionNotUpdated");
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
    if (m_user->subscriptionId == noneMarker)
        co_return;
    setBusy(true);
    if (co_await AccountBackend::updatePaymentInfo(m_user->stripeId)) {
        [[maybe_unused]] auto shownLater = SharedDialogs::infoDialog(
            context(), key("success"), key("thankYouForUpdating"), DialogIcon::success());
    } else {
        co_await failureDialog(context(), "paymentInfoNotUpdated");
    }
    setBusy(false);
}

QCoro::Task<> AccountScreenState::handleCancelSubscription()
{
    const auto keep = shared_from_this();
    if (m_user->subscriptionId == noneMarker)
        co_return;
    setBusy(true);
    const std::optional<bool> consent =
        co_await SharedDialogs::confirmationDialog(context(), key("deleteCasesConfirm"));
    if (consent == true) {
        if (!co_await AccountBackend::cancelSubscription(m_user->subscriptionId)) {
            co_await failureDialog(context(), "subscriptionNotCanceled");
        } else {
            const QList<QVCase> owned =
                co_await DBServices::instance().findManyCasesOwnedByUser(m_user->userId);
            // Started one after another without waiting; they run beside the record update
            // and the dialog, and all finish before the sign-out.
            std::vector<QCoro::Task<>> deletions;
            for (const QVCase &qvCase : owned)
                deletions.push_back(
                    DBServices::instance().deleteCase(qvCase.caseId, m_appDirectory));
            m_user->guest = true;
            m_user->productId = noneMarker;
            m_user->subscriptionId = noneMarker;
            [[maybe_unused]] const bool saved = co_await DBServices::instance().updateUser(*m_user);
            co_await successDialog(context(), "subscriptionCanceled");
            for (QCoro::Task<> &deletion : deletions)
                co_await std::move(deletion);
            co_await Auth::instance().signOut();
            if (ScreenHost *h = host())
                h->restartAtSignIn();
        }
    }
    setBusy(false);
}
