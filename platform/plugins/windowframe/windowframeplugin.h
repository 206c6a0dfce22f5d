#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// The window-frame kit's channel "quorvel/window_frame" (method "startDrag": the user drags
/// the main window), and the kit's tie to the engine's frames.
void registerWindowFramePlugin(qv::engine::PluginRegistrar *registrar);
