/*
 * Shows a tray icon at the module's request on the "quorvel/tray" channel and reports clicks back
 * on it. setIcon resolves the path, checks the image and creates the tray icon on first success,
 * and activated turns clicks into calls to the module.
 */
#include "trayiconservice.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QLoggingCategory>
#include <engine/engineinstance.h>

Q_LOGGING_CATEGORY(lcTray, "quorvel.plugins.tray")

namespace qv::plugins {

TrayIconService::TrayIconService(engine::BinaryMessenger *messenger, engine::EngineInstance *engine)
    : m_channel(messenger, QStringLiteral("quorvel/tray"))
    , m_engine(engine)
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResponder &r) {
            if (call.method == QLatin1String("setIcon"))
                r.success(setIcon(call.arguments.toMap().value(QStringLiteral("path")).toString()));
            else
                r.notImplemented();
        });
}

QString TrayIconService::resolve(const QString &path) const
{
    // Empty and absolute paths, and any path once the engine is gone, are returned as they are.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || !m_engine)
        return path;
    return m_engine->assetFile(path);
}

bool TrayIconService::setIcon(const QString &path)
{
    const QString file = resolve(path);
    QImageReader reader(file);
    // Checked before the tray exists, so a bad image leaves the current icon, or none, in place.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !reader.canRead()) {
        qCInfo(lcTray) << "tray icon image cannot be read:" << file;
        return false;
    }
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayIconService::activated);
    }
    m_tray->setIcon(QIcon(file));
    m_tray->show();
    return true;
}

void TrayIconService::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a left click and a context request are reported; double and middle clicks send nothing.
    if (reason == QSystemTrayIcon::Trigger)
        m_channel.invokeMethod(QStringLiteral("onTrayIconMouseDown"), {});
    else if (reason == QSystemTrayIcon::Context)
        m_channel.invokeMethod(QStringLiteral("onTrayIconRightMouseDown"), {});
}

} // namespace qv::plugins
