#pragma once

#include <QPointer>
#include <client/desktop/trayicon.h>
#include <dialogs/trayiconservice.h>

/// Shows the tray icons of SharedDialogs::setTrayIcon through the tray icon plugin.
class DesktopTrayIconService : public TrayIconService
{
public:
    explicit DesktopTrayIconService(qv::client::TrayIcon *tray)
        : m_tray(tray)
    {}

    /// Not waited for: an icon the tray cannot show leaves it as it was.
    void setIcon(const QString &assetName) override
    {
        if (m_tray)
            m_tray->setIcon(assetName);
    }

private:
    QPointer<qv::client::TrayIcon> m_tray;
};
