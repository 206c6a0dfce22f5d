#pragma once

// The registration functions of the ten native plugins: the window-frame kit and the four
// backend plugins are linked into the host, the other five are libraries beside it.

namespace qv::engine {
class PluginRegistrar;
}

void registerWindowFramePlugin(qv::engine::PluginRegistrar *registrar);
void registerCloudDatabasePlugin(qv::engine::PluginRegistrar *registrar);
void registerAuthenticationPlugin(qv::engine::PluginRegistrar *registrar);
void registerBackendCorePlugin(qv::engine::PluginRegistrar *registrar);
void registerCloudStoragePlugin(qv::engine::PluginRegistrar *registrar);
void registerScreenInfoPlugin(qv::engine::PluginRegistrar *registrar);
void registerPdfRenderPlugin(qv::engine::PluginRegistrar *registrar);
void registerTrayPlugin(qv::engine::PluginRegistrar *registrar);
void registerUrlOpenerPlugin(qv::engine::PluginRegistrar *registrar);
void registerWindowManagerPlugin(qv::engine::PluginRegistrar *registrar);
