#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// The URL opener on channel "quorvel/url_opener": "canLaunch" {"url"} -> bool, "launch"
/// {"url"} -> bool (opened in the default browser or mail program). Only absolute http,
/// https and mailto addresses are opened.
__attribute__((visibility("default"))) void
registerUrlOpenerPlugin(qv::engine::PluginRegistrar *registrar);
