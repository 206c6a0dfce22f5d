#include "accounts_testsupport.h"

#include <accounts/accountbackend.h>
#include <client/auth/auth.h>
#include <client/crashreporter/crashreporterclient.h>
#include <db_services/clock/clock.h>
#include <db_services/payments/paymentfunctions.h>
#include <engine/methodchannel.h>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>

using qv::client::CrashReporterClient;
using qv::engine::MethodCall;
using qv::engine::MethodChannel;
using qv::engine::MethodResponder;

namespace {

QCoro::Task<> noPause()
{
    co_return;
}

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

} // namespace

ReportRecorder::ReportRecorder(qv::engine::BinaryMessenger *native)
    : m_native(native)
{
    MethodChannel(m_native, CrashReporterClient::channelName())
        .setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
            m_calls.append({call.method, call.arguments.toMap()});
            r.success();
        });
}

ReportRecorder::~ReportRecorder()
{
    MethodChannel(m_native, CrashReporterClient::channelName()).setMethodCallHandler({});
}

QStringList ReportRecorder::transcript() const
{
    settleEvents();
    QStringList result;
    for (const auto &[method, arguments] : m_calls) {
        QStringList values;
        for (const auto &[key, value] : arguments)
            values.append(value.isBool() ? QString::number(int(value.toBool())) : value.toString());
        result.append(method + QLatin1Char('(') + values.join(QLatin1Char('|')) + QLatin1Char(')'));
    }
    return result;
}

QStringList ReportRecorder::lines() const
{
    settleEvents();
    QStringList result;
    for (const auto &[method, arguments] : m_calls)
        if (method == QLatin1String("log"))
            result.append(arguments.value(QStringLiteral("message")).toString());
    return result;
}

void RecordingScreenHost::showShortMessage(const QString &text, std::chrono::milliseconds duration)
{
    messages.append({text, qint64(duration.count())});
}

QCoro::Task<bool> RecordingScreenHost::showLicenseAgreement(QString text)
{
    licenseTexts.append(text);
    bool accepted = false;
    if (!licenseAnswers.empty()) {
        accepted = licenseAnswers.front();
        licenseAnswers.pop_front();
    }
    return answer(accepted);
}

void RecordingScreenHost::replaceWithWorkScreen(const qv::client::AuthUser &user)
{
    if (workScreenFailure)
        throw std::runtime_error(workScreenFailure->toStdString());
    navigation.append(QStringLiteral("work:") + user.email);
}

void RecordingScreenHost::pushSignUpScreen(const QList<Product> &products)
{
    navigation.append(QStringLiteral("signUp:") + QString::number(products.size()));
    pushedProducts = products;
}

void RecordingScreenHost::closeScreen(std::optional<bool> result)
{
    navigation.append(QStringLiteral("close:") +
                      (result ? (*result ? QStringLiteral("true") : QStringLiteral("false"))
                              : QStringLiteral("none")));
}

RecordingUrlOpener::RecordingUrlOpener(qv::engine::BinaryMessenger *native)
    : m_native(native)
{
    MethodChannel(m_native, QStringLiteral("quorvel/url_opener"))
        .setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
            const QString url = call.arguments.toMap().value(QStringLiteral("url")).toString();
            if (call.method == QLatin1String("canLaunch")) {
                asked.append(url);
                r.success(canLaunch);
                return;
            }
            if (call.method == QLatin1String("launch") && launches)
                opened.append(url);
            r.success(launches);
        });
}

RecordingUrlOpener::~RecordingUrlOpener()
{
    MethodChannel(m_native, QStringLiteral("quorvel/url_opener")).setMethodCallHandler({});
}

void AccountsTest::SetUp()
{
    ensureAppTestApplication();
    AppFonts::registerAll();
    runAppTask(Localisation::instance().initialise(
        std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    m_env = std::make_unique<qv::test::BackendTestEnvironment>();
    m_reports = std::make_unique<ReportRecorder>(m_env->nativeMessenger());
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    Clock::setSource([next = qv::Timestamp::fromDateTime(
                          QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime))]() mutable {
        const qv::Timestamp now = next;
        next = next.addMicroseconds(1000);
        return now;
    });

    qv::emulators::PaymentBackendOptions options;
    options.customerDelay = std::chrono::hours(1);
    m_payments = std::make_unique<qv::emulators::PaymentBackend>(m_store, options);
    QString error;
    ASSERT_TRUE(m_payments->start(&error)) << error.toStdString();
    m_opener = std::make_unique<RecordingUrlOpener>(m_env->nativeMessenger());
    PaymentFunctionSettings settings;
    using Function = qv::emulators::PaymentBackend::Function;
    settings.createSubscriptionUrl = m_payments->functionUrl(Function::CreateSubscription);
    settings.updateSubscriptionUrl = m_payments->functionUrl(Function::UpdateSubscription);
    settings.cancelSubscriptionUrl = m_payments->functionUrl(Function::CancelSubscription);
    settings.customerPortalUrl = m_payments->functionUrl(Function::CustomerPortal);
    settings.checkoutSuccessUrl = m_payments->checkoutSuccessUrl();
    settings.checkoutCancelUrl = m_payments->checkoutCancelUrl();
    settings.portalReturnUrl = m_payments->portalReturnUrl();
    PaymentFunctions::setEnvironment({[settings] {
        return settings;
    }});
    m_dialogs = std::make_unique<RecordingDialogPresenter>();
}

void AccountsTest::TearDown()
{
    settleEvents();
    m_dialogs.reset();
    PaymentFunctions::setEnvironment({});
    m_opener.reset();
    m_payments.reset();
    Clock::setSource({});
    m_store.reset();
    m_reports.reset();
    m_env.reset();
}

std::function<QCoro::Task<>(std::chrono::seconds)>
AccountsTest::pauseRecorder(std::shared_ptr<RecordedPauses> pauses)
{
    return [pauses](std::chrono::seconds duration) {
        pauses->seconds.push_back(duration.count());
        if (pauses->hook)
            pauses->hook(int(pauses->seconds.size()));
        return noPause();
    };
}

qv::client::AuthUser AccountsTest::createAccount(const QString &email, const QString &password,
                                                 bool verified)
{
    auto user = await(qv::client::Auth::instance().createUserWithoutSignIn(email, password));
    if (verified) {
        EXPECT_TRUE(m_env->markEmailVerified(email));
    }
    return user;
}

QString AccountsTest::putCustomer(const QString &documentId, const QString &email)
{
    const QString stripeId = QStringLiteral("cus_") + documentId;
    m_store->set(QStringLiteral("customers/") + documentId,
                 {{QStringLiteral("email"), email}, {QStringLiteral("stripeId"), stripeId}});
    return stripeId;
}

void AccountsTest::putSubscription(const QString &customerDocumentId, const QString &subscriptionId,
                                   const QString &priceId)
{
    m_store->set(
        QStringLiteral("customers/") + customerDocumentId + QStringLiteral("/subscriptions/") +
            subscriptionId,
        {{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("price"), priceId}});
}

QVUser AccountsTest::putUser(const QString &userId, const QString &email, bool guest)
{
    QVUser user;
    user.userId = userId;
    user.created = Clock::now();
    user.lastLogin = Clock::now();
    user.firstName = QStringLiteral("Ada");
    user.lastName = QStringLiteral("Lovelace");
    user.country = QStringLiteral("UK");
    user.email = email;
    user.company = QStringLiteral("Engines");
    user.telephone = QStringLiteral("0123");
    user.stripeId = QStringLiteral("-");
    user.productId = QStringLiteral("-");
    user.subscriptionId = QStringLiteral("-");
    user.guest = guest;
    user.language = QStringLiteral("en");
    m_store->set(QStringLiteral("users/") + userId, user.toJson());
    return user;
}

QVUser AccountsTest::storedUser(const QString &userId)
{
    return QVUser::fromJson(m_store->get(QStringLiteral("users/") + userId).data);
}

void AccountsTest::answerWithoutUser(const QString &method)
{
    MethodChannel(m_env->nativeMessenger(), QStringLiteral("quorvel/auth"))
        .setMethodCallHandler([method](const MethodCall &call, const MethodResponder &r) {
            if (call.method == method)
                r.success();
            else
                r.error(QStringLiteral("internal-error"), QStringLiteral("not in this test"));
        });
}

QList<Product> AccountsTest::products()
{
    return await(AccountBackend::readProducts());
}

QStringList AccountsTest::dialogTexts() const
{
    QStringList texts;
    for (const auto &call : m_dialogs->calls())
        texts.append(call.title.isEmpty() ? call.text
                                          : call.title + QStringLiteral(" / ") + call.text);
    return texts;
}

QStringList AccountsTest::reportTranscript()
{
    return m_reports->transcript();
}
