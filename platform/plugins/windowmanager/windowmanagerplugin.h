#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// The window manager on channel "quorvel/window_manager": "ensureInitialized", "show" (a
/// minimised window is restored first; the window is shown active), "focus", and
/// "isMinimized", "isVisible" -> bool. They act on the window that holds the engine's view.
__attribute__((visibility("default"))) void
registerWindowManagerPlugin(qv::engine::PluginRegistrar *registrar);
