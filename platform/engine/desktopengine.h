#pragma once

// Host-facing: Win32 types and the standard library only.

#include <engine/engineproperties.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <windows.h>

namespace qv::engine {

class EngineInstance;
class PluginRegistrar;

/// An engine as the host holds it: prepared from its properties, started by the view
/// controller that it is handed to.
class DesktopEngine
{
public:
    explicit DesktopEngine(const EngineProperties &properties);
    ~DesktopEngine();
    DesktopEngine(const DesktopEngine &) = delete;
    DesktopEngine &operator=(const DesktopEngine &) = delete;

    /// The registrar of the named plugin, owned by the engine; the same one for the same name.
    PluginRegistrar *registrarForPlugin(const std::string &pluginName);
    /// Runs callback once, after the engine has drawn its next frame.
    void setNextFrameCallback(std::function<void()> callback);
    /// Makes the engine take up fonts that were added to or removed from the system.
    void reloadSystemFonts();
    /// Offers a message of the top-level window; a value when the engine handled it.
    std::optional<LRESULT> processExternalWindowMessage(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam);

    /// The engine itself, for the platform libraries.
    EngineInstance *instance() const { return m_instance.get(); }

private:
    std::unique_ptr<EngineInstance> m_instance;
};

} // namespace qv::engine
