#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// Screen information on channel "quorvel/screen_info": "getScreens" gives every screen,
/// "getMainScreen" the primary one, "getCurrentScreen" the one that holds the main window. A
/// screen is {"id", "name", "frame", "visibleFrame": {"x", "y", "width", "height"} in logical
/// pixels, "scaleFactor", "dpi", "isMain"}.
__attribute__((visibility("default"))) void
registerScreenInfoPlugin(qv::engine::PluginRegistrar *registrar);
