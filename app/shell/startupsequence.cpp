#include "startupsequence.h"

#include "mytraylistener.h"
#include "startupenvironment.h"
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
    co_await environment.initialiseLocalisation();
    co_await environment.initialiseBackend();
    environment.installToolkitErrorHandler();
    environment.installUncaughtErrorHandler();
    environment.ensureToolkitBinding();
    co_await environment.windowManager().ensureInitialized();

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
