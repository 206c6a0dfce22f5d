#pragma once

#include <engine/pluginregistrar.h>

/// Registers the cloud storage plugin: channel "quorvel/storage" with putFile (path,
/// localFile), writeToFile (path, localFile) and deleteObject (path). File copies run on a
/// worker thread; the answer comes when the copy is complete.
void registerCloudStoragePlugin(qv::engine::PluginRegistrar *registrar);
