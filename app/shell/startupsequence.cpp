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

// Sizes, centres and shows the window once its next frame is drawn, so that it appears with its
// content at the size it keeps.
void showWhenReady(WindowFrame &frame)
{
    const QSizeF start =
        WindowSizing::startSize(WindowSizing::logicalSize(frame.outerPhysicalSize(), frame.dpi()));
    qCDebug(lcStartup) << "window start size" << start;
    frame.setWindowReadyAction([&frame, start] {
        frame.setMinimumSize(start);
        frame.setSize(start);
        frame.center();
        frame.show();
    });
}

} // namespace

QCoro::Task<> StartupSequence::run(StartupEnvironment &environment)
{
    environment.ensureToolkitBinding();
    WindowFrame &frame = environment.windowFrame();
    // The host would show the window empty, at the size it was created with, as soon as the
    // engine drew its first frame.
    frame.setMayBeShown(false);
    try {
        co_await environment.initialiseLocalisation();
        co_await environment.initialiseBackend();
        environment.installToolkitErrorHandler();
        environment.installUncaughtErrorHandler();
        environment.ensureToolkitBinding();
        co_await environment.windowManager().ensureInitialized();
    } catch (...) {
        // Without this the person would see no window and the reason only on the console.
        environment.showStartupFailure(StartupProblem::from(std::current_exception()));
        showWhenReady(frame);
        throw;
    }

    showWhenReady(frame);
    environment.startRoot();
    environment.addTrayListener(std::make_unique<MyTrayListener>(environment.windowManager()));
}
