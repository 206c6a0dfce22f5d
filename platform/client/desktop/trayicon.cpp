/*
 * Connects the plugin's tray channel to local listener objects and sends icon changes back to the
 * plugin. The constructor installs a handler that answers each mouse-down call by telling every
 * registered listener. The destructor clears that handler, so the channel cannot call into a
 * destroyed object. Listeners are unowned pointers, kept without duplicates in the order they were
 * added.
 */
#include "trayicon.h"

#include <algorithm>
#include <client/core/clientbinding.h>

namespace qv::client {

TrayIcon::TrayIcon(engine::BinaryMessenger *messenger, QObject *parent)
    : QObject(parent)
    , m_channel(messenger ? messenger : ClientBinding::messenger(), QStringLiteral("quorvel/tray"))
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, const engine::MethodResponder &responder) {
            // A copy: a listener may remove itself while it is told.
            const std::vector<TrayListener *> listeners = m_listeners;
            if (call.method == QLatin1String("onTrayIconMouseDown")) {
                for (TrayListener *listener : listeners)
                    listener->onTrayIconMouseDown();
            } else if (call.method == QLatin1String("onTrayIconRightMouseDown")) {
                for (TrayListener *listener : listeners)
                    listener->onTrayIconRightMouseDown();
            } else {
                // An unknown method gets notImplemented and returns before the success reply
                // below, so each call is answered once.
                responder.notImplemented();
                return;
            }
            responder.success();
        });
}

TrayIcon::~TrayIcon()
{
    m_channel.setMethodCallHandler({});
}

QCoro::Task<bool> TrayIcon::setIcon(QString assetPath)
{
    const Value arguments = ValueMap{{QStringLiteral("path"), assetPath}};
    const engine::MethodResult result =
        co_await m_channel.call(QStringLiteral("setIcon"), arguments);
    // A failed call and a false reply both report the icon as not shown.
    co_return result.isSuccess() && result.value().toBool();
}

void TrayIcon::addListener(TrayListener *listener)
{
    // A null listener or one already present is ignored, so one click never reaches a listener
    // twice.
    if (listener &&
        std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void TrayIcon::removeListener(TrayListener *listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

} // namespace qv::client
