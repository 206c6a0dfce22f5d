#include "backendcoreplugin.h"

#include <QLoggingCategory>
#include <backend/core/backendapp.h>
#include <deployment/deploymentsettingsfile.h>
#include <engine/methodchannel.h>
#include <memory>

Q_LOGGING_CATEGORY(lcCorePlugin, "quorvel.plugins.core")

namespace {

using qv::Value;
using qv::engine::MethodCall;
using qv::engine::MethodResponder;

const char *const optionNames[] = {"apiKey",     "appId",         "messagingSenderId", "projectId",
                                   "authDomain", "storageBucket", "measurementId"};

class BackendCorePlugin : public QObject
{
public:
    explicit BackendCorePlugin(qv::engine::BinaryMessenger *messenger)
        : m_channel(messenger, QStringLiteral("quorvel/core"))
    {
        m_channel.setMethodCallHandler([](const MethodCall &call, const MethodResponder &r) {
            if (call.method == QLatin1String("initializeApp"))
                initializeApp(call.arguments, r);
            else
                r.notImplemented();
        });
    }

private:
    static void initializeApp(const Value &arguments, const MethodResponder &responder)
    {
        if (!arguments.isMap()) {
            responder.error(QStringLiteral("invalid-argument"),
                            QStringLiteral("initializeApp expects the client options."));
            return;
        }
        const qv::ValueMap &options = arguments.toMap();
        for (const char *name : optionNames) {
            if (!options.value(QLatin1String(name)).isString()) {
                responder.error(
                    QStringLiteral("invalid-argument"),
                    QStringLiteral("The option \"%1\" is missing.").arg(QLatin1String(name)));
                return;
            }
        }
        qv::backend::BackendApp *app = qv::backend::BackendApp::defaultApp();
        if (!app) {
            QString error;
            const auto settings = qv::deployment::DeploymentSettingsFile::load(&error);
            if (!settings) {
                qCWarning(lcCorePlugin).noquote() << error;
                responder.error(QStringLiteral("failed-precondition"), error);
                return;
            }
            app = qv::backend::BackendApp::initialize(*settings, &error);
            if (!app) {
                qCWarning(lcCorePlugin).noquote() << error;
                responder.error(QStringLiteral("failed-precondition"), error);
                return;
            }
        }
        // Options of another project would silently work on this deployment's data.
        const QString projectId = options.value(QStringLiteral("projectId")).toString();
        const QString expected = app->settings().clientOptions.projectId;
        if (!expected.isEmpty() && projectId != expected) {
            responder.error(QStringLiteral("invalid-argument"),
                            QStringLiteral("The options name the project \"%1\", the deployment "
                                           "serves \"%2\".")
                                .arg(projectId, expected));
            return;
        }
        qv::ValueMap answer;
        answer.insert(QStringLiteral("name"), QStringLiteral("[DEFAULT]"));
        answer.insert(QStringLiteral("projectId"), expected);
        responder.success(answer);
    }

    qv::engine::MethodChannel m_channel;
};

} // namespace

void registerBackendCorePlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<BackendCorePlugin>(registrar->messenger()));
}
