#pragma once

#include "faultswitches.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <deployment/deploymentsettings.h>
#include <deployment/deploymentsettingsfile.h>
#include <functional>

namespace qv::backend {

/// The initialised backend: the deployment it serves and its data folder. Its stores come from
/// StoreFactory, of the deployment's backend kind.
///
/// There is at most one, created by initialize() and owned by this class; services of the
/// backend look it up through defaultApp() and may hold a QPointer to notice a reset.
class BackendApp : public QObject
{
    Q_OBJECT
public:
    ~BackendApp() override;

    /// The initialised app, nullptr before initialize().
    static BackendApp *defaultApp();

    /// Initialises the app from settings: checks the backend kind and creates the data folder
    /// (readable by the user only). Calling it again with the same data folder returns the app
    /// already there. Returns nullptr and sets error (when given) on failure.
    static BackendApp *initialize(const deployment::DeploymentSettings &settings,
                                  QString *error = nullptr);

    /// For tests: an app on dataFolder with otherwise default settings, replacing any app.
    static BackendApp *initializeForTesting(const QString &dataFolder, QString *error = nullptr);
    /// For tests: removes the app, so the next initialize() starts afresh.
    static void resetForTesting();

    const deployment::DeploymentSettings &settings() const { return m_settings; }
    QString dataFolder() const { return m_settings.dataFolder; }
    /// Whether the deployment names a quorvel-server: the plugins then reach it over the network
    /// and the data folder only keeps this computer's session.
    bool isRemote() const
    {
        return m_settings.backendKind == deployment::DeploymentSettings::serverBackendKind();
    }
    /// A local stand-in listens on port, not on the one its addresses name: moves them, here and
    /// in the deployment file (see DeploymentSettingsFile::moveLocalService()).
    bool moveLocalService(deployment::DeploymentSettingsFile::LocalService service, quint16 port,
                          QString *error = nullptr)
    {
        return deployment::DeploymentSettingsFile::moveLocalService(m_settings, service, port,
                                                                    error);
    }
    /// A path inside the data folder.
    QString dataPath(const QString &relative) const;

    using Clock = std::function<QDateTime()>;
    /// The present moment for the backend's services (UTC); the system clock unless a test
    /// set another.
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    /// For tests: the clock now() reads; an empty one restores the system clock.
    void setClockForTesting(Clock clock) { m_clock = std::move(clock); }

    /// Test-only failure switches of the auth and storage services; empty in a normal run.
    FaultSwitches &faultSwitches() { return m_faults; }

signals:
    /// Emitted just before the app goes away (test resets, shutdown).
    void aboutToReset();
    /// An e-mail account was created on this app; the local payment stand-in answers it with
    /// the customer record that the real payment back end would write.
    void accountCreated(const QString &uid, const QString &email);

private:
    explicit BackendApp(deployment::DeploymentSettings settings);

    deployment::DeploymentSettings m_settings;
    FaultSwitches m_faults;
    Clock m_clock;
};

} // namespace qv::backend
