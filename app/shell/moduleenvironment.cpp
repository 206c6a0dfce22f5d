#include "moduleenvironment.h"

#include "crashhooks.h"
#include "localisationscope.h"
#include "startupfailure.h"
#include "startupfailurescreen.h"
#include "widgetwindowframe.h"
#include "widgetwindowmanager.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <client/core/backendcore.h>
#include <client/core/backenderror.h>
#include <deployment/deploymentsettingsfile.h>
#include <localisation/localisation.h>
#include <stdexcept>
#include <widgets/appfonts.h>

namespace {
Q_LOGGING_CATEGORY(lcModule, "quorvel.app.module")
}

ModuleEnvironment::ModuleEnvironment(QWidget *rootView, std::unique_ptr<WindowFrame> windowFrame,
                                     std::unique_ptr<WindowManager> windowManager,
                                     qv::client::TrayIcon *tray)
    : m_rootView(rootView)
    , m_windowFrame(std::move(windowFrame))
    , m_windowManager(std::move(windowManager))
    , m_tray(tray)
{
    if (!m_windowFrame)
        m_windowFrame = std::make_unique<WidgetWindowFrame>(rootView);
    if (!m_windowManager)
        m_windowManager = std::make_unique<WidgetWindowManager>(rootView);
}

ModuleEnvironment::~ModuleEnvironment()
{
    if (m_tray) {
        for (const auto &listener : m_trayListeners)
            m_tray->removeListener(listener.get());
    }
}

void ModuleEnvironment::ensureToolkitBinding()
{
    // The engine creates the toolkit's application object before it runs the module.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("the UI toolkit has not been started by the engine");
}

QCoro::Task<> ModuleEnvironment::initialiseLocalisation()
{
    co_await Localisation::instance().initialise(LanguageStore::createSettingsStore());
}

QCoro::Task<> ModuleEnvironment::initialiseBackend()
{
    using qv::deployment::DeploymentSettingsFile;
    QString error;
    const std::optional<qv::deployment::DeploymentSettings> settings =
        DeploymentSettingsFile::load(&error);
    if (!settings)
        throw StartupFailure({DeploymentSettingsFile::locate(), error});
    try {
        co_await qv::client::BackendCore::initializeApp(settings->clientOptions);
    } catch (const qv::client::BackendError &failure) {
        const QString file = failure.details().toMap().value(QStringLiteral("file")).toString();
        if (file.isEmpty())
            throw;
        throw StartupFailure({file, failure.message()});
    }
}

void ModuleEnvironment::installToolkitErrorHandler()
{
    CrashHooks::installToolkitErrorHandler();
}

void ModuleEnvironment::installUncaughtErrorHandler()
{
    CrashHooks::installUncaughtErrorHandler();
}

void ModuleEnvironment::startRoot()
{
    if (!m_rootView)
        throw std::runtime_error("the engine gave no root view");
    placeInRootView(new LocalisationScope(m_rootView));
}

void ModuleEnvironment::showStartupFailure(const StartupProblem &problem)
{
    qCCritical(lcModule).noquote() << "the start stopped:" << problem.file << problem.detail;
    if (!m_rootView)
        return;
    // Quitting closes the main window, which ends the host's message loop.
    QPointer<QWidget> view = m_rootView;
    placeInRootView(new StartupFailureScreen(
        problem,
        [view] {
            if (view)
                view->window()->close();
        },
        m_rootView));
}

void ModuleEnvironment::placeInRootView(QWidget *content)
{
    // The first frame does not wait for the large text faces.
    AppFonts::registerAllInBackground(m_rootView, [](const QStringList &missing) {
        if (!missing.isEmpty())
            qCWarning(lcModule) << "fonts not found in the assets:" << missing;
    });
    auto *layout = qobject_cast<QVBoxLayout *>(m_rootView->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_rootView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(content);
}

void ModuleEnvironment::addTrayListener(std::unique_ptr<qv::client::TrayListener> listener)
{
    if (m_tray)
        m_tray->addListener(listener.get());
    m_trayListeners.push_back(std::move(listener));
}
