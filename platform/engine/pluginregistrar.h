#pragma once

#include "binarymessenger.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv::engine {

/// What a plugin is handed when it registers: its name, the native side's messenger, a place to
/// keep the plugin's objects for as long as the engine runs, and a way to wait for the view to
/// be on screen.
class PluginRegistrar
{
public:
    /// Runs an action once the engine's view has drawn a frame on screen.
    using ViewShownHook = std::function<void(std::function<void()> action)>;

    PluginRegistrar(QString pluginName, BinaryMessenger *messenger)
        : m_name(std::move(pluginName))
        , m_messenger(messenger)
    {}
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const QString &pluginName() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }

    /// Keeps plugin alive until the registrar (and with it the engine) goes away.
    void addPlugin(std::unique_ptr<QObject> plugin) { m_plugins.push_back(std::move(plugin)); }

    /// Runs action once the engine's view has drawn a frame on screen, for work that the first
    /// screen does not need; at once for a registrar of no engine.
    void whenViewShown(std::function<void()> action) const
    {
        if (m_viewShown)
            m_viewShown(std::move(action));
        else
            action();
    }
    void setViewShownHook(ViewShownHook hook) { m_viewShown = std::move(hook); }

private:
    QString m_name;
    BinaryMessenger *m_messenger = nullptr;
    std::vector<std::unique_ptr<QObject>> m_plugins;
    ViewShownHook m_viewShown;
};

} // namespace qv::engine
