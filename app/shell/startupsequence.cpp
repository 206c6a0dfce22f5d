#include "startupsequence.h"

#include "mytraylistener.h"
#include "startupenvironment.h"
#include "startupproblem.h"
#include "windowframe.h"
#include "windowmanager.h"
#include "windowsizing.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "quorvel.app.startup")
}

QCoro::Task<> StartupSequence::run(StartupEnvironment &environment)
{
    environment.ensureToolkitBinding();
    try {
        co_await environment.initialiseLocalisation();
        co_await environment.initialiseBackend();
        environment.installToolkitErrorHandler();
        environment.installUncaughtErrorHandler();
        environment.ensureToolkitBinding();
        co_await environment.windowManager().ensureInitialized();
    } catch (...) {
        // Without this the person would see an empty window and the reason only on the console.
        environment.showStartupFailure(StartupProblem::from(std::current_exception()));
        throw;
    }

    WindowFrame &frame = environment.windowFrame();
    const QSizeF start =
        WindowSizing::startSize(WindowSizing::logicalSize(frame.outerPhysicalSize(), frame.dpi()));
    qCDebug(lcStartup) << "window start size" << start;
    frame.setWindowReadyAction([&frame, start] {
        frame.setMinimumSize(start);
        frame.setSize(start);
        frame.center();
        frame.show();
    });

    environment.startRoot();
    environment.addTrayListener(std::make_unique<MyTrayListener>(environment.windowManager()));
}
