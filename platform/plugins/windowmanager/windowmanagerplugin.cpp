#include "windowmanagerplugin.h"

#include <QPointer>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <engine/methodchannel.h>
#include <engine/pluginregistrar.h>
#include <win32/qtbridge.h>
#include <windows.h>

using namespace qv;
using namespace qv::engine;

namespace {

// The top-level window around the engine's view.
HWND mainWindow(const QPointer<EngineInstance> &engine)
{
    if (!engine || !engine->view())
        return nullptr;
    return win32::handleForWidget(engine->view()->window());
}

} // namespace

void registerWindowManagerPlugin(PluginRegistrar *registrar)
{
    QPointer<EngineInstance> engine = EngineInstance::forRegistrar(registrar);
    MethodChannel channel(registrar->messenger(), QStringLiteral("quorvel/window_manager"));
    channel.setMethodCallHandler([engine](const MethodCall &call, const MethodResponder &r) {
        const HWND window = mainWindow(engine);
        if (call.method == QLatin1String("ensureInitialized")) {
            r.success();
            return;
        }
        if (!window) {
            r.error(QStringLiteral("no-window"), QStringLiteral("The main window does not exist."));
            return;
        }
        if (call.method == QLatin1String("show")) {
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            ShowWindow(window, SW_SHOW);
            SetForegroundWindow(window);
            r.success();
        } else if (call.method == QLatin1String("focus")) {
            SetForegroundWindow(window);
            SetFocus(win32::handleForWidget(engine->view()));
            r.success();
        } else if (call.method == QLatin1String("isMinimized")) {
            r.success(IsIconic(window) != FALSE);
        } else if (call.method == QLatin1String("isVisible")) {
            r.success(IsWindowVisible(window) != FALSE);
        } else {
            r.notImplemented();
        }
    });
}
