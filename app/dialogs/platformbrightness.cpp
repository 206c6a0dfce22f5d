#include "platformbrightness.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

PlatformBrightness::Source &installedSource()
{
    static PlatformBrightness::Source source;
    return source;
}

} // namespace

PlatformBrightness::Brightness PlatformBrightness::of(const QWidget *context)
{
    if (installedSource())
        return installedSource()(context);
    // The application's theme is set on the root view only, so the application palette is
    // still the platform's and follows a change of the system setting.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::Dark : Brightness::Light;
}

void PlatformBrightness::setSource(Source source)
{
    installedSource() = std::move(source);
}
