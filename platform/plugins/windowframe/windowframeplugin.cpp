#include "windowframeplugin.h"

#include "windowframekit.h"

#include <engine/engineinstance.h>
#include <engine/methodchannel.h>
#include <engine/pluginregistrar.h>

void registerWindowFramePlugin(qv::engine::PluginRegistrar *registrar)
{
    using namespace qv::engine;
    qv::plugins::WindowFrameKit &kit = qv::plugins::WindowFrameKit::instance();
    kit.setEngine(EngineInstance::forRegistrar(registrar));
    MethodChannel channel(registrar->messenger(), QStringLiteral("quorvel/window_frame"));
    channel.setMethodCallHandler([&kit](const MethodCall &call, const MethodResponder &responder) {
        if (call.method == QLatin1String("startDrag")) {
            kit.startDrag();
            responder.success();
        } else {
            responder.notImplemented();
        }
    });
}
