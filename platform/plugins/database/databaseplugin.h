#pragma once

#include <engine/pluginregistrar.h>

/// Registers the cloud-database plugin: method channel "quorvel/database" and the live-query
/// channels it hands out. The store is opened on the first call, in the data folder of the
/// backend's default app; calls before the app is initialised fail with "no-app".
void registerCloudDatabasePlugin(qv::engine::PluginRegistrar *registrar);
