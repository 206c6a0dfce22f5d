/*
 * Turns the host's C-style engine properties into EngineInstance settings and passes each host
 * call on to that instance. Null strings become empty strings. Relative paths are resolved against
 * the executable's folder rather than the current directory.
 */
#include "desktopengine.h"

#include "engineinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <win32/widestring.h>

namespace qv::engine {

namespace {

QString resolvePath(const wchar_t *path)
{
    QString text = qv::win32::fromWide(path ? path : L"");
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty path stays empty rather than becoming the executable's folder. "data\assets"
    // becomes "<application folder>/data/assets".
    if (text.isEmpty() || QDir::isAbsolutePath(text))
        return text;
    return QDir(QCoreApplication::applicationDirPath()).filePath(text);
}

EngineInstance::Settings settingsFrom(const EngineProperties &properties)
{
    EngineInstance::Settings settings;
    settings.assetFolder = resolvePath(properties.assets_path);
    settings.icuDataFile = resolvePath(properties.icu_data_path);
    settings.modulePath = resolvePath(properties.module_path);
    settings.entryPoint = QString::fromUtf8(properties.entrypoint ? properties.entrypoint : "");
    // argv is checked as well as argc, so a null array with an argc of 2 yields no arguments. An
    // argc of 0 or less also yields none.
    for (int i = 0; properties.entrypoint_argv && i < properties.entrypoint_argc; ++i)
        settings.arguments.append(QString::fromUtf8(properties.entrypoint_argv[i]));
    return settings;
}

} // namespace

// The instance is created here and the class cannot be copied, so the forwarding methods below use
// m_instance without a null check.
DesktopEngine::DesktopEngine(const EngineProperties &properties)
    : m_instance(std::make_unique<EngineInstance>(settingsFrom(properties)))
{}

DesktopEngine::~DesktopEngine() = default;

PluginRegistrar *DesktopEngine::registrarForPlugin(const std::string &pluginName)
{
    return m_instance->registrarForPlugin(QString::fromStdString(pluginName));
}

void DesktopEngine::setNextFrameCallback(std::function<void()> callback)
{
    m_instance->addNextFrameCallback(std::move(callback));
}

void DesktopEngine::reloadSystemFonts()
{
    m_instance->reloadSystemFonts();
}

std::optional<LRESULT> DesktopEngine::processExternalWindowMessage(HWND window, UINT message,
                                                                   WPARAM wParam, LPARAM lParam)
{
    // An empty optional means the engine did not handle the message, so the host processes it
    // itself.
    return m_instance->handleTopLevelMessage(window, message, wParam, lParam);
}

} // namespace qv::engine
