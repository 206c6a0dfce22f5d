#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <engine/methodchannel.h>

namespace qv::engine {
class EngineInstance;
}

namespace qv::plugins {

/// Shows the application's tray icon and reports clicks on it to the module.
class TrayIconService : public QObject
{
    Q_OBJECT
public:
    TrayIconService(engine::BinaryMessenger *messenger, engine::EngineInstance *engine);

    /// The file an icon path names: absolute paths as they are, others in the asset folder.
    QString resolve(const QString &path) const;
    bool setIcon(const QString &path);
    QSystemTrayIcon *trayIcon() const { return m_tray; }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    engine::MethodChannel m_channel;
    QPointer<engine::EngineInstance> m_engine;
    QSystemTrayIcon *m_tray = nullptr;
};

} // namespace qv::plugins
