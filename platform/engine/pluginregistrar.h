#pragma once

#include "binarymessenger.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace qv::engine {

/// What a plugin is handed when it registers: its name, the native side's messenger, and a
/// place to keep the plugin's objects for as long as the engine runs.
class PluginRegistrar
{
public:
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

private:
    QString m_name;
    BinaryMessenger *m_messenger = nullptr;
    std::vector<std::unique_ptr<QObject>> m_plugins;
};

} // namespace qv::engine
