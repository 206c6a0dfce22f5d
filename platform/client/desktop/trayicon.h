#pragma once

#include "traylistener.h"

#include <QCoroTask>
#include <QObject>
#include <engine/methodchannel.h>
#include <vector>

namespace qv::client {

/// The tray icon service: shows the application's icon in the system tray and tells its
/// listeners of clicks on it. One object per messenger, since it answers the plugin's calls.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    /// messenger defaults to the module's binding.
    explicit TrayIcon(engine::BinaryMessenger *messenger = nullptr, QObject *parent = nullptr);
    ~TrayIcon() override;

    /// Shows the image of an asset path ("assets/images/tealTray.ico"); false when it could not
    /// be shown, and the tray stays as it was.
    QCoro::Task<bool> setIcon(QString assetPath);
    /// listener is not owned; remove it before it goes.
    void addListener(TrayListener *listener);
    void removeListener(TrayListener *listener);

private:
    engine::MethodChannel m_channel;
    std::vector<TrayListener *> m_listeners;
};

} // namespace qv::client
