#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace qv::testing {

/// Ends the test program's QApplication after the last test, before the process's static
/// objects go (Qt's thread storage must still be there when it ends).
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { holder().reset(); }

    static std::unique_ptr<QApplication> &holder()
    {
        static std::unique_ptr<QApplication> app;
        return app;
    }
};

/// Points the user's configuration, data and cache folders of this test process into a
/// temporary folder of its own, so that tests running side by side never share a store.
inline void isolateUserFolders()
{
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", folder.filePath(QStringLiteral("cache")).toLocal8Bit());
}

/// The one QApplication of a test program, made on first use, with isolated user folders.
inline QApplication &application()
{
    std::unique_ptr<QApplication> &app = ApplicationEnvironment::holder();
    if (!app) {
        isolateUserFolders();
        static int argc = 1;
        static char name[] = "quorvel_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // GoogleTest owns its environments.
        ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
    }
    return *app;
}

/// Runs the event loop until done() holds or a generous bound passes.
template<typename Pred>
bool spinUntil(Pred done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

/// Lets queued calls and deferred deletes run.
inline void drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace qv::testing
