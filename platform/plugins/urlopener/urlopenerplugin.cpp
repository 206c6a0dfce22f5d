/*
 * Answers "canLaunch" and "launch" by checking the parsed url against UrlPolicy, and opens only
 * what it accepts through the desktop's default handler.
 */
#include "urlopenerplugin.h"

#include "urlpolicy.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <engine/methodchannel.h>
#include <engine/pluginregistrar.h>

Q_LOGGING_CATEGORY(lcUrlOpener, "quorvel.plugins.urlopener")

using namespace qv;
using namespace qv::engine;

void registerUrlOpenerPlugin(PluginRegistrar *registrar)
{
    MethodChannel channel(registrar->messenger(), QStringLiteral("quorvel/url_opener"));
    channel.setMethodCallHandler([](const MethodCall &call, const MethodResponder &r) {
        // Strict parsing makes a malformed string an invalid URL, which the policy rejects.
        const QUrl url(call.arguments.toMap().value(QStringLiteral("url")).toString(),
                       QUrl::StrictMode);
        if (call.method == QLatin1String("canLaunch")) {
            r.success(plugins::UrlPolicy::isOpenable(url));
        } else if (call.method == QLatin1String("launch")) {
            // A refused address is a false answer, not an error, and only its scheme is logged.
            if (!plugins::UrlPolicy::isOpenable(url)) {
                qCInfo(lcUrlOpener) << "refused to open an address of scheme" << url.scheme();
                r.success(false);
                return;
            }
            r.success(QDesktopServices::openUrl(url));
        } else {
            r.notImplemented();
        }
    });
}
