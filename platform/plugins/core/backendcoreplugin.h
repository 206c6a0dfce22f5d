#pragma once

#include <engine/pluginregistrar.h>

/// Registers the backend core plugin: channel "quorvel/core", method "initializeApp" with the
/// seven client options. It loads the deployment settings, checks that they name the embedded
/// backend and the same project, and initialises the backend app; a second call answers at
/// once.
void registerBackendCorePlugin(qv::engine::PluginRegistrar *registrar);
