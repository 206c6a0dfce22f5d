/*
 * Supports screen tests with one QApplication for the whole gtest run, owned by a global test
 * environment that destroys it in TearDown, and helpers to run coroutine tasks, drain the event
 * loop and place screenshot files.
 */
#include "apptestsupport.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <localisation/assets.h>
#include <memory>

namespace {

// Owns the application object and ends it when the tests end, before the process's exit
// handlers run (the toolkit's per-thread data is gone by then).
class ApplicationEnvironment : public ::testing::Environment
{
public:
    ApplicationEnvironment()
    {
        // Static because QApplication keeps references to argc and argv while it lives.
        static int argc = 1;
        static char name[] = "app_tests";
        static char *argv[] = {name, nullptr};
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QApplication> m_application;
};

} // namespace

void ensureAppTestApplication()
{
    if (!QCoreApplication::instance()) {
        QStandardPaths::setTestModeEnabled(true);
        // The test framework owns its environments.
        ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
    }
    Assets::setRoot(QStringLiteral(QUORVEL_TEST_ASSET_ROOT));
}

void runAppTask(QCoro::Task<> task)
{
    // Wraps the void task in one that yields true and hands it to the runAppTask taking a
    // Task<bool>.
    auto asValue = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runAppTask(asValue(std::move(task)));
}

void settleEvents()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Sends pending deferred deletions so objects queued with deleteLater are destroyed before the
    // test goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString screenshotPath(const QString &fileName)
{
    QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        // Without the variable each process gets its own folder by pid, such as
        // /tmp/quorvel-screenshots-4242.
        folder = QDir::tempPath() +
                 QStringLiteral("/quorvel-screenshots-%1").arg(QCoreApplication::applicationPid());
    }
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}
