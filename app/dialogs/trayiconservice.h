#pragma once

#include <QString>

/// The tray icon service as the application uses it: show an icon file of the assets.
///
/// The service loads the file itself from the installation's asset folder; it sets no tooltip
/// and no menu. An icon that cannot be shown leaves the tray as it was.
class TrayIconService
{
public:
    virtual ~TrayIconService() = default;
    /// assetName as "assets/images/tealTray.ico"; returns at once, without waiting for the tray.
    virtual void setIcon(const QString &assetName) = 0;
};
