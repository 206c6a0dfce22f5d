/*
 * Handles the single initializeApp call. It validates the client options and creates the default
 * backend app from the deployment settings file when none exists yet. It also rejects options that
 * name a project other than the deployment's. For a local deployment it then opens the document
 * and account stores, so damage shows at start, and schedules the local services to start once the
 * view is first shown. Each resource it holds is dropped when the app signals aboutToReset.
 */
#include "backendcoreplugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <backend/auth/authstore.h>
#include <backend/core/backendapp.h>
#include <backend/database/databaseerror.h>
#include <backend/database/documentstore.h>
#include <backend/stores/storefactory.h>
#include <deployment/deploymentsettingsfile.h>
#include <emulators/localservices.h>
#include <engine/methodchannel.h>
#include <engine/pluginregistrar.h>
#include <memory>

Q_LOGGING_CATEGORY(lcCorePlugin, "quorvel.plugins.core")

namespace {

using qv::Value;
using qv::engine::MethodCall;
using qv::engine::MethodResponder;

// Each of these keys must be present as a string in the options, or initializeApp fails with
// invalid-argument.
const char *const optionNames[] = {"apiKey",     "appId",         "messagingSenderId", "projectId",
                                   "authDomain", "storageBucket", "measurementId"};

class BackendCorePlugin : public QObject
{
public:
    explicit BackendCorePlugin(const qv::engine::PluginRegistrar *registrar)
        : m_channel(registrar->messenger(), QStringLiteral("quorvel/core"))
        , m_registrar(registrar)
    {
        m_channel.setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
            if (call.method == QLatin1String("initializeApp"))
                initializeApp(call.arguments, r);
            else
                r.notImplemented();
        });
    }

private:
    void initializeApp(const Value &arguments, const MethodResponder &responder)
    {
        if (!arguments.isMap()) {
            responder.error(QStringLiteral("invalid-argument"),
                            QStringLiteral("initializeApp expects the client options."));
            return;
        }
        const qv::ValueMap &options = arguments.toMap();
        // Only the first missing option is reported: a map lacking both appId and projectId names
        // appId.
        for (const char *name : optionNames) {
            if (!options.value(QLatin1String(name)).isString()) {
                responder.error(
                    QStringLiteral("invalid-argument"),
                    QStringLiteral("The option \"%1\" is missing.").arg(QLatin1String(name)));
                return;
            }
        }
        // An existing default app is reused as it is; the settings file is loaded only when no app
        // exists yet.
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
        // An empty projectId in the settings accepts any project; otherwise the two names must be
        // equal, with case counting.
        if (!expected.isEmpty() && projectId != expected) {
            responder.error(QStringLiteral("invalid-argument"),
                            QStringLiteral("The options name the project \"%1\", the deployment "
                                           "serves \"%2\".")
                                .arg(projectId, expected));
            return;
        }
        // A damaged or unreadable database must show at start, not at the first read. A server
        // deployment keeps its database on the server.
        if (!m_documents && !app->isRemote()) {
            // Stores are opened only while none is held, so repeated initializeApp calls skip this
            // until a reset clears m_documents.
            const bool embedded = app->settings().backendKind ==
                                  qv::deployment::DeploymentSettings::embeddedBackendKind();
            try {
                // The store is held for the app's lifetime. A DatabaseError from opening it
                // becomes the error answer below.
                m_documents = qv::backend::StoreFactory::documents(app->settings());
            } catch (const qv::backend::DatabaseError &error) {
                qCWarning(lcCorePlugin).noquote() << error.message();
                // The module names the file to the person; a database server has none.
                responder.error(
                    error.code(), error.message(),
                    embedded ? fileDetails(qv::backend::DocumentStore::fileName(app->dataFolder()))
                             : Value());
                return;
            }
            connect(app, &qv::backend::BackendApp::aboutToReset, this,
                    [this] { m_documents.reset(); });
            // So must a damaged account store, which the first sign-in would meet otherwise.
            QString authError;
            // The result here serves only as a check. On failure the document store is released
            // too, so the next call retries both.
            if (!qv::backend::AuthStore::open(app->dataFolder(), &authError)) {
                m_documents.reset();
                qCWarning(lcCorePlugin).noquote() << authError;
                responder.error(
                    QStringLiteral("data-loss"), authError,
                    fileDetails(
                        QDir(app->dataFolder()).filePath(qv::backend::AuthStore::fileName())));
                return;
            }
        }
        // Services are scheduled only after every check passed. The answer echoes the deployment's
        // projectId, which may be empty.
        startLocalServicesOnceShown(*app);
        qv::ValueMap answer;
        answer.insert(QStringLiteral("name"), QStringLiteral("[DEFAULT]"));
        answer.insert(QStringLiteral("projectId"), expected);
        responder.success(answer);
    }

    static Value fileDetails(const QString &file)
    {
        qv::ValueMap details;
        details.insert(QStringLiteral("file"), file);
        return details;
    }

    // Nothing on the first screen needs the stand-ins, so they wait until the person sees it
    // rather than hold it back.
    void startLocalServicesOnceShown(qv::backend::BackendApp &app)
    {
        // The flag stops a second callback from being queued while one is waiting for the view.
        if (m_localServicesPending)
            return;
        m_localServicesPending = true;
        // Both captures are QPointers, so a plugin destroyed before the view appears makes the
        // callback do nothing. A destroyed app only clears the flag.
        m_registrar->whenViewShown([self = QPointer<BackendCorePlugin>(this),
                                    app = QPointer<qv::backend::BackendApp>(&app)] {
            if (!self)
                return;
            // Clearing the flag first lets a later initializeApp schedule again when the app was
            // gone.
            self->m_localServicesPending = false;
            if (app)
                self->startLocalServices(*app);
        });
    }

    // The embedded deployment runs the payment and conversion stand-ins with the process.
    void startLocalServices(qv::backend::BackendApp &app)
    {
        // The stand-ins keep their records in the embedded store.
        if (m_localServices || !app.settings().startLocalServices || app.isRemote())
            return;
        // The key file is looked up at a fixed path under the executable's folder. Warnings
        // collected while starting are logged and do not stop startup.
        const QString keyFile =
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("data/virell_assets/assets/json/cloudconvert.json"));
        QStringList warnings;
        m_localServices = qv::emulators::LocalServices::start(app, keyFile, &warnings);
        for (const QString &warning : std::as_const(warnings))
            qCWarning(lcCorePlugin).noquote() << warning;
        // A reset stops the services, and the m_localServices check above then lets a later run
        // start them again.
        connect(&app, &qv::backend::BackendApp::aboutToReset, this,
                [this] { m_localServices.reset(); });
    }

    qv::engine::MethodChannel m_channel;
    const qv::engine::PluginRegistrar *m_registrar;
    bool m_localServicesPending = false;
    std::shared_ptr<qv::backend::AbstractDocumentStore> m_documents;
    std::unique_ptr<qv::emulators::LocalServices> m_localServices;
};

} // namespace

void registerBackendCorePlugin(qv::engine::PluginRegistrar *registrar)
{
    registrar->addPlugin(std::make_unique<BackendCorePlugin>(registrar));
}
