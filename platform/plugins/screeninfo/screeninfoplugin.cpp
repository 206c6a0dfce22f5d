/*
 * Answers screen queries from the module by turning each QScreen into a map. rectValue gives a
 * rectangle's position and size, screenValue builds the full record, and the channel handler picks
 * which screens to describe.
 */
#include "screeninfoplugin.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <engine/methodchannel.h>
#include <engine/pluginregistrar.h>

using namespace qv;
using namespace qv::engine;

namespace {

Value rectValue(const QRect &rect)
{
    return ValueMap{{QStringLiteral("x"), rect.x()},
                    {QStringLiteral("y"), rect.y()},
                    {QStringLiteral("width"), rect.width()},
                    {QStringLiteral("height"), rect.height()}};
}

Value screenValue(QScreen *screen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The id is the screen's index in QGuiApplication::screens(), so it can change when screens
    // are added or removed; dpi is 96 times the pixel ratio, rounded, so 1.25 gives 120 and 1.5
    // gives 144.
    return ValueMap{{QStringLiteral("id"), int(screens.indexOf(screen))},
                    {QStringLiteral("name"), screen->name()},
                    {QStringLiteral("frame"), rectValue(screen->geometry())},
                    {QStringLiteral("visibleFrame"), rectValue(screen->availableGeometry())},
                    {QStringLiteral("scaleFactor"), screen->devicePixelRatio()},
                    {QStringLiteral("dpi"), int(std::lround(96.0 * screen->devicePixelRatio()))},
                    {QStringLiteral("isMain"), screen == QGuiApplication::primaryScreen()}};
}

} // namespace

void registerScreenInfoPlugin(PluginRegistrar *registrar)
{
    // Held as a QPointer so a handler call after the engine is destroyed sees null instead of a
    // dangling pointer.
    QPointer<EngineInstance> engine = EngineInstance::forRegistrar(registrar);
    MethodChannel channel(registrar->messenger(), QStringLiteral("quorvel/screen_info"));
    channel.setMethodCallHandler([engine](const MethodCall &call, const MethodResponder &r) {
        if (call.method == QLatin1String("getScreens")) {
            ValueList screens;
            for (QScreen *screen : QGuiApplication::screens())
                screens.push_back(screenValue(screen));
            r.success(screens);
        } else if (call.method == QLatin1String("getMainScreen")) {
            QScreen *screen = QGuiApplication::primaryScreen();
            // With no primary screen the answer is null rather than an error.
            r.success(screen ? screenValue(screen) : Value());
        } else if (call.method == QLatin1String("getCurrentScreen")) {
            // Without an engine or a view, this falls back to the primary screen.
            QScreen *screen = engine && engine->view() ? engine->view()->window()->screen()
                                                       : QGuiApplication::primaryScreen();
            r.success(screen ? screenValue(screen) : Value());
        } else {
            r.notImplemented();
        }
    });
}
