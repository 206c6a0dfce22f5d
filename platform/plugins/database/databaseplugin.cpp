#include "databaseplugin.h"

#include "clouddatabaseplugin.h"

void registerCloudDatabasePlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(
        std::make_unique<qv::plugins::CloudDatabasePlugin>(registrar->messenger()));
}
