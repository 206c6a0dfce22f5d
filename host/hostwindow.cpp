/*
 * Builds the engine from the project, puts the engine's view inside this window, and shows the
 * window only after the engine has drawn its first frame. OnCreated runs at the end of Create. It
 * makes the view controller, registers the native plugins on its engine and embeds the view as the
 * child window. HandleMessage passes every message to the engine first and falls back to the base
 * window. OnDestroyed drops the controller before the base class destroys the native window.
 */
#include "hostwindow.h"

#include "nativeplugins.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Turns the project's strings into the engine's C-style properties. Every pointer refers to
// project's strings or to the local arguments vector, so they stay valid only while CreateEngine
// runs and project is unchanged.
std::unique_ptr<qv::engine::DesktopEngine> CreateEngine(const EngineProject &project)
{
    std::vector<const char *> arguments;
    for (const std::string &argument : project.entrypoint_arguments)
        arguments.push_back(argument.c_str());

    qv::engine::EngineProperties properties{};
    properties.assets_path = project.assets_path.c_str();
    properties.icu_data_path = project.icu_data_path.c_str();
    properties.module_path = project.module_path.c_str();
    properties.entrypoint = project.entrypoint.c_str();
    properties.entrypoint_argc = static_cast<int>(arguments.size());
    // With no arguments, argc is 0 and argv is null rather than a pointer into an empty vector.
    properties.entrypoint_argv = arguments.empty() ? nullptr : arguments.data();
    return std::make_unique<qv::engine::DesktopEngine>(properties);
}

} // namespace

HostWindow::HostWindow(const EngineProject &project)
    : project(project)
{}

HostWindow::~HostWindow() = default;

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;

    // The client area is in physical pixels, so the view starts at the window's real size, for
    // example 1920 by 1080 for 1280 by 720 logical units at 144 DPI, less the frame.
    const RECT frame = ClientArea();
    view_controller = std::make_unique<qv::engine::ViewController>(
        frame.right - frame.left, frame.bottom - frame.top, CreateEngine(project));
    // Returning false here makes Create fail, and main then exits with EXIT_FAILURE.
    if (!view_controller->engine() || !view_controller->view())
        return false;

    // Plugins are registered before the view is embedded and before any frame is requested.
    RegisterNativePlugins(view_controller->engine());
    EmbedChild(view_controller->view()->nativeWindow());

    view_controller->engine()->setNextFrameCallback([this]() { this->Show(); });
    // A frame finished before the callback was registered would not show the window.
    view_controller->forceRedraw();
    return true;
}

void HostWindow::OnDestroyed()
{
    // The base may call OnDestroyed several times and before any window exists; the null check
    // makes those calls do nothing.
    if (view_controller) {
        // Cleared first: messages that arrive while the engine shuts down see no controller.
        std::unique_ptr<qv::engine::ViewController> controller = std::move(view_controller);
        controller.reset();
    }
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (view_controller && view_controller->engine()) {
        // A value from the engine ends the handling; neither the WM_FONTCHANGE case nor the base
        // sees the message then.
        const std::optional<LRESULT> result =
            view_controller->engine()->processExternalWindowMessage(window, message, wparam,
                                                                    lparam);
        if (result)
            return *result;
    }

    switch (message) {
    case WM_FONTCHANGE:
        // Fonts are reloaded, and the message still goes on to the base handler.
        if (view_controller && view_controller->engine())
            view_controller->engine()->reloadSystemFonts();
        break;
    }

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::RegisterNativePlugins(qv::engine::DesktopEngine *engine)
{
    // Each plugin gets the registrar named by its string.
    registerWindowFramePlugin(engine->registrarForPlugin("WindowFramePlugin"));
    registerCloudDatabasePlugin(engine->registrarForPlugin("CloudDatabasePlugin"));
    registerAuthenticationPlugin(engine->registrarForPlugin("AuthenticationPlugin"));
    registerBackendCorePlugin(engine->registrarForPlugin("BackendCorePlugin"));
    registerCloudStoragePlugin(engine->registrarForPlugin("CloudStoragePlugin"));
    registerScreenInfoPlugin(engine->registrarForPlugin("ScreenInfoPlugin"));
    registerPdfRenderPlugin(engine->registrarForPlugin("PdfRenderPlugin"));
    registerTrayPlugin(engine->registrarForPlugin("TrayPlugin"));
    registerUrlOpenerPlugin(engine->registrarForPlugin("UrlOpenerPlugin"));
    registerWindowManagerPlugin(engine->registrarForPlugin("WindowManagerPlugin"));
}
