#pragma once

#include "binarymessenger.h"

#include <QString>

namespace qv::engine {

/// What a plugin is handed when it registers: its name and the native side's messenger.
class PluginRegistrar
{
public:
    PluginRegistrar(QString pluginName, BinaryMessenger *messenger)
        : m_name(std::move(pluginName))
        , m_messenger(messenger)
    {
    }

    const QString &pluginName() const { return m_name; }
    BinaryMessenger *messenger() const { return m_messenger; }

private:
    QString m_name;
    BinaryMessenger *m_messenger = nullptr;
};

} // namespace qv::engine
