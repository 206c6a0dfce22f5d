#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// The tray icon on channel "quorvel/tray". The module calls "setIcon" {"path": an asset path
/// or an absolute file} -> bool (false, and the tray as it was, when the image cannot be
/// read). The plugin calls "onTrayIconMouseDown" (left button) and "onTrayIconRightMouseDown"
/// on the same channel.
__attribute__((visibility("default"))) void
registerTrayPlugin(qv::engine::PluginRegistrar *registrar);
