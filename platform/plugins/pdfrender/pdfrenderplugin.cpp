#include "pdfrenderplugin.h"

#include "pdfrenderer.h"

#include <engine/pluginregistrar.h>

void registerPdfRenderPlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<qv::plugins::PdfRenderer>(registrar->messenger()));
}
