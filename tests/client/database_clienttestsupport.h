#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <client/database/firestore.h>
#include <engine/pluginregistrar.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <plugins/database/databaseplugin.h>
#include <stdexcept>

namespace qv::client::testing {

template<typename T>
struct TaskOutcome
{
    std::optional<T> value;
    std::optional<BackendError> error;
    bool done = false;
};

template<typename T>
QCoro::Task<> runTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (const BackendError &error) {
        outcome->error = error;
    }
    outcome->done = true;
}

inline QCoro::Task<> runTask(QCoro::Task<void> task, std::shared_ptr<TaskOutcome<bool>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value = true;
    } catch (const BackendError &error) {
        outcome->error = error;
    }
    outcome->done = true;
}

/// The module side of a test: the plugin registered on the native side of a messenger pair,
/// the client bound to the other side, and the backend app on a temporary data folder.
class DatabaseClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "client_database_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(backend::BackendApp::initializeForTesting(m_dir.path(), &error))
            << error.toStdString();
        auto [native, module] = engine::BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
        m_registrar =
            std::make_unique<engine::PluginRegistrar>(QStringLiteral("database"), m_native.get());
        registerCloudDatabasePlugin(m_registrar.get());
        ClientBinding::setMessenger(m_module.get());
    }

    void TearDown() override
    {
        ClientBinding::setMessenger(nullptr);
        m_registrar.reset();
        m_store.reset();
        backend::BackendApp::resetForTesting();
    }

    static Firestore *db() { return Firestore::instance(); }

    /// The store the plugin serves, for the test switches; held so that switches set before
    /// the plugin's first call stay in place.
    backend::DocumentStore *store()
    {
        if (!m_store)
            m_store = backend::DocumentStore::openShared(m_dir.path());
        return m_store.get();
    }

    template<typename Pred>
    static bool spinUntil(Pred done, int boundMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static void drain()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    /// Runs task to its end; rethrows its BackendError.
    template<typename T>
    static T await(QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<TaskOutcome<T>>();
        runTask(std::move(task), outcome);
        if (!spinUntil([&] { return outcome->done; }))
            throw std::runtime_error("the call did not finish");
        if (outcome->error)
            throw *outcome->error;
        return std::move(*outcome->value);
    }

    static void await(QCoro::Task<void> task)
    {
        auto outcome = std::make_shared<TaskOutcome<bool>>();
        runTask(std::move(task), outcome);
        if (!spinUntil([&] { return outcome->done; }))
            throw std::runtime_error("the call did not finish");
        if (outcome->error)
            throw *outcome->error;
    }

    /// The error a call raises, or nullopt when it succeeds.
    template<typename Call>
    static std::optional<BackendError> errorOf(Call call)
    {
        try {
            call();
        } catch (const BackendError &error) {
            return error;
        }
        return std::nullopt;
    }

    static QStringList ids(const QuerySnapshot &snapshot)
    {
        QStringList list;
        for (const DocumentSnapshot &document : snapshot.docs())
            list.append(document.id());
        return list;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<engine::BinaryMessenger> m_native;
    std::unique_ptr<engine::BinaryMessenger> m_module;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
    std::shared_ptr<backend::DocumentStore> m_store;
};

} // namespace qv::client::testing
