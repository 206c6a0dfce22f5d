#include "moduleentry.h"

#include "crashhooks.h"
#include "desktoptrayiconservice.h"
#include "desktopwindowframe.h"
#include "desktopwindowmanager.h"
#include "errorboundary.h"
#include "moduleenvironment.h"
#include "startupsequence.h"

#include <accounts/accountsmodule.h>
#include <client/core/clientbinding.h>
#include <client/desktop/trayicon.h>
#include <dialogs/shareddialogs.h>
#include <localisation/assets.h>
#include <workspace/workscreen.h>

namespace {

// What the entry routine starts lives as long as the process: the root view, the tray
// listener and the window services are in use until it ends.
struct Module
{
    std::unique_ptr<qv::client::TrayIcon> tray;
    std::unique_ptr<DesktopTrayIconService> trayIcons;
    std::unique_ptr<ModuleEnvironment> environment;
};

Module &module()
{
    static Module instance;
    return instance;
}

} // namespace

void qv_module_main(const qv::engine::ModuleContext *context)
{
    if (!context)
        return;
    qv::client::ClientBinding::setMessenger(context->messenger);
    if (!context->assetFolder.isEmpty())
        Assets::setRoot(context->assetFolder);

    // The screens start their handlers through the accounts module; what escapes them is
    // handled like every other uncaught error. A verified sign-in opens the workspace.
    AccountsModule::setUncaughtErrorHandler([](std::exception_ptr error, const QString &where) {
        CrashHooks::reportUncaught(error, where);
    });
    WorkScreen::install();

    Module &state = module();
    state.tray = std::make_unique<qv::client::TrayIcon>(context->messenger);
    state.trayIcons = std::make_unique<DesktopTrayIconService>(state.tray.get());
    SharedDialogs::setTrayIconService(state.trayIcons.get());

    // A host with the window-frame table also runs the window manager plugin; without it the
    // operations fall back to the widget that holds the engine's view.
    std::unique_ptr<WindowFrame> frame;
    std::unique_ptr<WindowManager> manager;
    if (context->windowFrame) {
        frame = std::make_unique<DesktopWindowFrame>(context->windowFrame);
        manager = std::make_unique<DesktopWindowManager>();
    }
    state.environment = std::make_unique<ModuleEnvironment>(context->rootView, std::move(frame),
                                                            std::move(manager), state.tray.get());
    ErrorBoundary::spawn(StartupSequence::run(*state.environment), QStringLiteral("main"));
}
