#pragma once

#include <QApplication>
#include <QElapsedTimer>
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

/// The one QApplication of a test program, made on first use.
inline QApplication &application()
{
    std::unique_ptr<QApplication> &app = ApplicationEnvironment::holder();
    if (!app) {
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
