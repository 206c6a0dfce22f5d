/*
 * Registers a tray icon service built on the registrar's messenger and engine; the registrar takes
 * ownership.
 */
#include "trayplugin.h"

#include "trayiconservice.h"

#include <engine/engineinstance.h>
#include <engine/pluginregistrar.h>

void registerTrayPlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<qv::plugins::TrayIconService>(
        registrar->messenger(), qv::engine::EngineInstance::forRegistrar(registrar)));
}
