#pragma once

#include <QApplication>
#include <QElapsedTimer>

namespace qv::testing {

/// The one QApplication of a test program, made on first use.
inline QApplication &application()
{
    static int argc = 1;
    static char name[] = "quorvel_tests";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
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
