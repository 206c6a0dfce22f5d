#include "moduleenvironment.h"

#include "crashhooks.h"
#include "localisationscope.h"
#include "widgetwindowframe.h"
#include "widgetwindowmanager.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <client/core/backendcore.h>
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
    QString error;
    const std::optional<qv::deployment::DeploymentSettings> settings =
        qv::deployment::DeploymentSettingsFile::load(&error);
    if (!settings)
        throw std::runtime_error(
            QString(QStringLiteral("deployment settings: ") + error).toStdString());
    co_await qv::client::BackendCore::initializeApp(settings->clientOptions);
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
    const QStringList missing = AppFonts::registerAll();
    if (!missing.isEmpty())
        qCWarning(lcModule) << "fonts not found in the assets:" << missing;
    auto *layout = qobject_cast<QVBoxLayout *>(m_rootView->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_rootView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(new LocalisationScope(m_rootView));
}

void ModuleEnvironment::addTrayListener(std::unique_ptr<qv::client::TrayListener> listener)
{
    if (m_tray)
        m_tray->addListener(listener.get());
    m_trayListeners.push_back(std::move(listener));
}
