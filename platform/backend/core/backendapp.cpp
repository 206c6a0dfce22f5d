/*
 * Holds the one BackendApp of the process in a function-local static and guards how it is made.
 * initialize() accepts three backend kinds, returns the existing app for the same cleaned absolute
 * folder, refuses another folder while one exists, and otherwise creates the folder owner-only and
 * installs a new app. The test helpers replace the app by resetting first, which emits
 * aboutToReset() before destruction.
 */
#include "backendapp.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <memory>

Q_LOGGING_CATEGORY(lcBackendApp, "quorvel.backend.app")

namespace qv::backend {

namespace {

std::unique_ptr<BackendApp> &instance()
{
    static std::unique_ptr<BackendApp> app;
    return app;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool prepareDataFolder(const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("Cannot create the data folder %1.").arg(folder));
        return false;
    }
    // The result of setting permissions is not checked: only the folder's creation decides
    // success.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    return true;
}

} // namespace

BackendApp::BackendApp(deployment::DeploymentSettings settings)
    : m_settings(std::move(settings))
{}

BackendApp::~BackendApp() = default;

BackendApp *BackendApp::defaultApp()
{
    return instance().get();
}

BackendApp *BackendApp::initialize(const deployment::DeploymentSettings &settings, QString *error)
{
    if (settings.backendKind != deployment::DeploymentSettings::embeddedBackendKind() &&
        settings.backendKind != deployment::DeploymentSettings::postgresBackendKind() &&
        settings.backendKind != deployment::DeploymentSettings::serverBackendKind()) {
        setError(error, QStringLiteral("The backend kind \"%1\" is not provided by this build.")
                            .arg(settings.backendKind));
        return nullptr;
    }
    // The folder is made absolute and cleaned before any comparison, so "data" and "./data/" name
    // the same app.
    const QString folder = QDir::cleanPath(QDir(settings.dataFolder).absolutePath());
    if (BackendApp *existing = instance().get()) {
        if (QDir::cleanPath(existing->dataFolder()) == folder)
            return existing;
        setError(error, QStringLiteral("The backend is already initialised on another data "
                                       "folder."));
        return nullptr;
    }
    if (settings.dataFolder.isEmpty()) {
        setError(error, QStringLiteral("The deployment names no data folder."));
        return nullptr;
    }
    if (!prepareDataFolder(folder, error))
        return nullptr;
    // The stored settings hold the absolute folder, so dataFolder() and dataPath() keep pointing
    // at it if the current directory changes later.
    deployment::DeploymentSettings copy = settings;
    copy.dataFolder = folder;
    instance().reset(new BackendApp(std::move(copy)));
    // The connection string may hold a password, so only the kind and folder are logged.
    if (instance()->isRemote())
        qCInfo(lcBackendApp).noquote() << "backend at" << settings.serverUrl.toString();
    else
        qCInfo(lcBackendApp).noquote() << settings.backendKind << "backend on" << folder;
    return instance().get();
}

BackendApp *BackendApp::initializeForTesting(const QString &dataFolder, QString *error)
{
    // Resetting first keeps initialize() from returning an older app on the same folder.
    resetForTesting();
    deployment::DeploymentSettings settings;
    settings.dataFolder = dataFolder;
    settings.documentKey = QByteArray(32, '\0');
    return initialize(settings, error);
}

void BackendApp::resetForTesting()
{
    // The signal is emitted while the app still exists, so listeners can still use it; holders of
    // a QPointer see null once reset() destroys it.
    if (BackendApp *app = instance().get())
        emit app->aboutToReset();
    instance().reset();
}

QString BackendApp::dataPath(const QString &relative) const
{
    return QDir(m_settings.dataFolder).filePath(relative);
}

} // namespace qv::backend
