#pragma once

#include <QList>
#include <QStringList>
#include <apptestsupport.h>
#include <backend/database/documentstore.h>
#include <backendtestenvironment.h>
#include <db_schema/qvuser.h>
#include <db_services/payments/product.h>
#include <deque>
#include <emulators/paymentbackend.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <recordingdialogpresenter.h>
#include <value/value.h>
#include <widgets/screenhost.h>

/// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

/// Stands in for the native crash reporter: records the calls that reach its channel.
class ReportRecorder
{
public:
    explicit ReportRecorder(qv::engine::BinaryMessenger *native);
    ~ReportRecorder();

    /// "method(argument values joined by |)", once the reports in flight have arrived.
    QStringList transcript() const;
    QStringList lines() const;
    void clear() { m_calls.clear(); }

private:
    qv::engine::BinaryMessenger *m_native;
    QList<QPair<QString, qv::ValueMap>> m_calls;
};

/// A screen without a window: records the short messages, focus requests, licence prompts and
/// the navigation a state asks for.
class RecordingScreenHost : public ScreenHost
{
public:
    struct Message
    {
        QString text;
        qint64 milliseconds;
    };

    QWidget *dialogContext() const override { return nullptr; }
    bool isShown() const override { return shown; }
    void showShortMessage(const QString &text, std::chrono::milliseconds duration) override;
    void focusField(const QString &field) override { focused.append(field); }
    QCoro::Task<bool> showLicenseAgreement(QString text) override;
    void replaceWithWorkScreen(const qv::client::AuthUser &user) override;
    void pushSignUpScreen(const QList<Product> &products) override;
    void closeScreen(std::optional<bool> result) override;
    void restartAtSignIn() override { navigation.append(QStringLiteral("restart")); }

    bool shown = true;
    /// When set, opening the workspace fails with this text.
    std::optional<QString> workScreenFailure;
    /// Answers of the licence dialog in order; without one it is declined.
    std::deque<bool> licenseAnswers;
    QStringList licenseTexts;
    QList<Message> messages;
    QStringList focused;
    QStringList navigation;
    QList<Product> pushedProducts;
};

/// Serves the URL opener's channel on the native side: every address can be opened unless a
/// test says otherwise, and the pages handed to the browser are recorded.
class RecordingUrlOpener
{
public:
    explicit RecordingUrlOpener(qv::engine::BinaryMessenger *native);
    ~RecordingUrlOpener();
    QStringList opened;
    /// Every address asked about, opened or not.
    QStringList asked;
    bool canLaunch = true;
    /// What a launch reports: false as when no browser came up.
    bool launches = true;

private:
    qv::engine::BinaryMessenger *m_native;
};

/// Pauses that return at once, recording their lengths in seconds; a hook may act at each.
struct RecordedPauses
{
    std::vector<qint64> seconds;
    std::function<void(int pauseNumber)> hook;
};

/// A screen-state test: the widget application with the English texts, the embedded backend
/// behind the real channels, a recording crash reporter, dialog layer and screen host, the
/// payment back end stand-in on loopback with its three plans, and a pinned clock.
class AccountsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        return qv::test::BackendTestEnvironment::await(std::move(task), 20000);
    }

    /// A pause function for a state that records into pauses.
    static std::function<QCoro::Task<>(std::chrono::seconds)>
    pauseRecorder(std::shared_ptr<RecordedPauses> pauses);

    /// An account created without signing in, verified when asked.
    qv::client::AuthUser createAccount(const QString &email, const QString &password,
                                       bool verified);
    /// The payment back end's customer record for email, as the back end writes it.
    QString putCustomer(const QString &documentId, const QString &email);
    /// An active subscription of the customer document to priceId.
    void putSubscription(const QString &customerDocumentId, const QString &subscriptionId,
                         const QString &priceId);
    /// A stored user record.
    QVUser putUser(const QString &userId, const QString &email, bool guest);
    QVUser storedUser(const QString &userId);
    bool exists(const QString &path) { return m_store->get(path).exists; }

    /// From now on the authentication service answers method with no user and refuses every
    /// other call.
    void answerWithoutUser(const QString &method);

    QList<Product> products();
    QStringList dialogTexts() const;
    QStringList reportTranscript();

    std::unique_ptr<qv::test::BackendTestEnvironment> m_env;
    std::unique_ptr<ReportRecorder> m_reports;
    std::shared_ptr<qv::backend::DocumentStore> m_store;
    std::unique_ptr<qv::emulators::PaymentBackend> m_payments;
    std::unique_ptr<RecordingUrlOpener> m_opener;
    std::unique_ptr<RecordingDialogPresenter> m_dialogs;
    RecordingScreenHost m_host;
};
