#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <backend/auth/mailoutbox.h>
#include <backend/core/faultswitches.h>
#include <deployment/deploymentsettings.h>
#include <engine/binarymessenger.h>
#include <engine/pluginregistrar.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv::backend {
class AuthService;
class BackendApp;
} // namespace qv::backend

namespace qv::test {

/// A complete embedded backend for one test: a QCoreApplication (made once when there is none), a
/// temporary data folder and deployment file (QStandardPaths in test mode, QUORVEL_DEPLOYMENT
/// pointing at the file), a messenger pair with the backend plugins registered on the native
/// side (core, auth, storage and, when built, database), ClientBinding set to the module side,
/// and the default app initialised through the client, as the module does at start.
///
/// Everything goes away with the object; the next environment starts afresh.
class BackendTestEnvironment
{
public:
    struct Options
    {
        /// Initialise the app through BackendCore::initializeApp (and reload the auth state).
        bool initializeApp = true;
        /// Changes the deployment written for the test (emulator addresses, for example).
        std::function<void(deployment::DeploymentSettings &)> adjustSettings;
    };

    BackendTestEnvironment();
    explicit BackendTestEnvironment(Options options);
    ~BackendTestEnvironment();
    BackendTestEnvironment(const BackendTestEnvironment &) = delete;
    BackendTestEnvironment &operator=(const BackendTestEnvironment &) = delete;

    /// As a new process on the same data folder would see it: plugins, messengers, the backend
    /// app and the clients' caches start afresh; the app is initialised again when the options
    /// say so.
    void restart();

    /// Makes sure a QCoreApplication exists; one made here lives until the process ends.
    static void ensureApplication();

    QString dataFolder() const;
    QString deploymentFile() const;
    const deployment::DeploymentSettings &settings() const { return m_settings; }
    /// A path for scratch files of the test (inside its temporary folder, outside the data).
    QString scratchPath(const QString &name) const;

    engine::BinaryMessenger *nativeMessenger() const { return m_native.get(); }
    engine::BinaryMessenger *moduleMessenger() const { return m_module.get(); }

    /// The initialised app (nullptr before initialisation).
    backend::BackendApp *app() const;
    /// The app's test switches ("auth/signIn", "storage/putFile", ...). Needs the app.
    backend::FaultSwitches &faultSwitches() const;
    /// Marks the account's address verified, as the outbox tool does (a client sees it after
    /// Auth::reload()). False when there is no such account.
    bool markEmailVerified(const QString &email) const;
    /// The mails the backend has sent so far, oldest first.
    QList<backend::OutboxMail> mails() const;

    /// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
    template<typename Pred>
    static bool spinUntil(Pred pred, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pred();
    }

    /// Runs the event loop until task completes and returns its value or rethrows its error.
    template<typename T>
    static T await(QCoro::Task<T> task, int timeoutMs = 10000)
    {
        Outcome<T> outcome;
        collect(std::move(task), &outcome);
        if (!spinUntil([&outcome] { return outcome.done; }, timeoutMs))
            throw std::runtime_error("the task did not complete in time");
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*outcome.value);
    }

private:
    template<typename T>
    struct Outcome
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        bool done = false;
    };

    template<typename T>
    static QCoro::Task<void> collect(QCoro::Task<T> task, Outcome<T> *outcome)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome->value = true;
            } else {
                outcome->value = co_await std::move(task);
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    void start();
    void stop();

    Options m_options;
    QTemporaryDir m_temp;
    deployment::DeploymentSettings m_settings;
    QString m_deploymentFile;
    std::optional<QByteArray> m_previousDeploymentVariable;
    std::unique_ptr<engine::BinaryMessenger> m_native;
    std::unique_ptr<engine::BinaryMessenger> m_module;
    std::vector<std::unique_ptr<engine::PluginRegistrar>> m_registrars;
};

} // namespace qv::test
