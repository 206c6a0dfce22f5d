/*
 * Shared app-test helpers. ensureAppTestApplication creates one QApplication on its first call,
 * with QStandardPaths test mode switched on before it, and resets the asset root on every call.
 * runAppTask wraps a void task so the Task<bool> overload runs it. settleEvents processes pending
 * events in five rounds, then delivers deferred deletes.
 */
#include "apptestsupport.h"

#include <QStandardPaths>
#include <localisation/assets.h>

void ensureAppTestApplication()
{
    // These are static because QApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "app_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        QStandardPaths::setTestModeEnabled(true);
        static QApplication app(argc, argv);
    }
    Assets::setRoot(QStringLiteral(QUORVEL_TEST_ASSET_ROOT));
}

void runAppTask(QCoro::Task<> task)
{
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
