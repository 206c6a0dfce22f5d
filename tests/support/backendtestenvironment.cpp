/*
 * Builds and tears down an embedded backend for one test. The constructor writes a deployment file
 * into a temporary folder, points QUORVEL_DEPLOYMENT at it and calls start(). start() creates a
 * messenger pair, registers the backend plugins on the native side through one registrar each,
 * binds the client to the module side and, when the options ask, initialises the app by pumping
 * the event loop through await(). stop() takes these apart again, and the destructor also restores
 * the variable. restart() is stop() then start() on the same settings and data folder.
 */
#include "backendtestenvironment.h"

#include <backend/auth/authstore.h>
#include <backend/core/backendapp.h>
#include <client/auth/auth.h>
#include <client/core/backendcore.h>
#include <client/core/clientbinding.h>
#include <deployment/deploymentsettingsfile.h>
#include <plugins/auth/authenticationplugin.h>
#include <plugins/core/backendcoreplugin.h>
#include <plugins/storage/cloudstorageplugin.h>
#ifdef QUORVEL_HAVE_DATABASE_PLUGIN
#include <plugins/database/databaseplugin.h>
#endif

#include <QDir>
#include <QStandardPaths>

namespace qv::test {

namespace {

// The variable through which the code under test finds the deployment file written here; its
// earlier value is saved and put back.
const char deploymentVariable[] = "QUORVEL_DEPLOYMENT";

// QCoreApplication keeps references to argc and argv, so they live in static storage to outlive
// the application made by ensureApplication().
int argc = 1;
char programName[] = "quorvel-tests";
char *argv[] = {programName, nullptr};

} // namespace

BackendTestEnvironment::BackendTestEnvironment()
    : BackendTestEnvironment(Options())
{}

BackendTestEnvironment::BackendTestEnvironment(Options options)
    : m_options(std::move(options))
{
    ensureApplication();
    QStandardPaths::setTestModeEnabled(true);
    if (!m_temp.isValid())
        throw std::runtime_error("cannot create a temporary folder");

    m_settings = deployment::DeploymentSettingsFile::createDefault();
    m_settings.dataFolder = QDir(m_temp.path()).filePath(QStringLiteral("data"));
    m_settings.mailLinkPort = 0;
    // Tests start the stand-ins they need themselves, on ports of their own.
    m_settings.startLocalServices = false;
    // The hook runs after the defaults above, so it can override them, and before the file is
    // written, so its changes reach the file.
    if (m_options.adjustSettings)
        m_options.adjustSettings(m_settings);
    m_deploymentFile = QDir(m_temp.path()).filePath(QStringLiteral("deployment.json"));
    QString error;
    if (!deployment::DeploymentSettingsFile::writeNew(m_deploymentFile, m_settings, &error))
        throw std::runtime_error(error.toStdString());
    // Saved only when set, so the destructor can tell an unset variable (nullopt) from an empty
    // one and restore exactly that.
    if (qEnvironmentVariableIsSet(deploymentVariable))
        m_previousDeploymentVariable = qgetenv(deploymentVariable);
    qputenv(deploymentVariable, QFile::encodeName(m_deploymentFile));
    start();
}

BackendTestEnvironment::~BackendTestEnvironment()
{
    stop();
    if (m_previousDeploymentVariable)
        qputenv(deploymentVariable, *m_previousDeploymentVariable);
    else
        qunsetenv(deploymentVariable);
}

void BackendTestEnvironment::ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // A static object, not a static pointer assigned later: statics die in the reverse order of
    // their construction, so the application must finish constructing after Qt's own statics
    // that its constructor creates, or it would outlive them at exit.
    static QCoreApplication application(argc, argv);
}

void BackendTestEnvironment::start()
{
    backend::BackendApp::resetForTesting();
    // Registrars keep the native messenger's raw pointer, so they are made after it here and
    // cleared before it in stop().
    auto [native, module] = engine::BinaryMessenger::createPair();
    m_native = std::move(native);
    m_module = std::move(module);
    const auto add = [this](const char *name, void (*registerPlugin)(engine::PluginRegistrar *)) {
        auto registrar =
            std::make_unique<engine::PluginRegistrar>(QLatin1String(name), m_native.get());
        registerPlugin(registrar.get());
        m_registrars.push_back(std::move(registrar));
    };
    add("BackendCorePlugin", registerBackendCorePlugin);
    add("AuthenticationPlugin", registerAuthenticationPlugin);
    add("CloudStoragePlugin", registerCloudStoragePlugin);
#ifdef QUORVEL_HAVE_DATABASE_PLUGIN
    add("CloudDatabasePlugin", registerCloudDatabasePlugin);
#endif
    client::ClientBinding::setMessenger(m_module.get());
    if (m_options.initializeApp) {
        await(client::BackendCore::initializeApp(m_settings.clientOptions));
        await(client::Auth::instance().reload());
    }
}

void BackendTestEnvironment::stop()
{
    client::ClientBinding::setMessenger(nullptr);
    // Let answers in flight land while their receivers still exist.
    QCoreApplication::processEvents();
    // Registrars go first, then the backend app, then the module and native messengers.
    m_registrars.clear();
    backend::BackendApp::resetForTesting();
    m_module.reset();
    m_native.reset();
    // A second pass handles events that were posted during the teardown.
    QCoreApplication::processEvents();
}

void BackendTestEnvironment::restart()
{
    stop();
    start();
}

QString BackendTestEnvironment::dataFolder() const
{
    return m_settings.dataFolder;
}

QString BackendTestEnvironment::deploymentFile() const
{
    return m_deploymentFile;
}

QString BackendTestEnvironment::scratchPath(const QString &name) const
{
    return QDir(m_temp.path()).filePath(QStringLiteral("scratch/") + name);
}

backend::BackendApp *BackendTestEnvironment::app() const
{
    return backend::BackendApp::defaultApp();
}

backend::FaultSwitches &BackendTestEnvironment::faultSwitches() const
{
    backend::BackendApp *current = app();
    // Throws instead of dereferencing null, for example when initializeApp is false.
    if (!current)
        throw std::logic_error("the backend app is not initialised");
    return current->faultSwitches();
}

bool BackendTestEnvironment::markEmailVerified(const QString &email) const
{
    // Opens the auth store straight from the data folder; a failed open or an unknown email
    // short-circuits to false, and only a found account is marked.
    const auto store = backend::AuthStore::open(dataFolder());
    const auto account = store ? store->accountByEmail(email) : std::nullopt;
    return account && store->markVerified(account->uid);
}

QList<backend::OutboxMail> BackendTestEnvironment::mails() const
{
    // Reads the outbox from the data folder on each call.
    return backend::MailOutbox(dataFolder()).mails();
}

} // namespace qv::test
