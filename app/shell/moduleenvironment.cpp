#include "moduleenvironment.h"

#include "crashhooks.h"
#include "localisationscope.h"
#include "startupfailure.h"
#include "startupfailurescreen.h"
#include "widgetwindowframe.h"
#include "widgetwindowmanager.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <client/core/backendcore.h>
#include <client/core/backenderror.h>
#include <deployment/deploymentsettingsfile.h>
#include <functional>
#include <localisation/localisation.h>
#include <stdexcept>
#include <widgets/appfonts.h>

namespace {
Q_LOGGING_CATEGORY(lcModule, "quorvel.app.module")

void reportMissingFonts(const QStringList &missing)
{
    if (!missing.isEmpty())
        qCWarning(lcModule) << "fonts not found in the assets:" << missing;
}

// Runs an action once, from the event loop, after the watched widget is first shown.
// Registering a font holds Qt's font database for all of its parsing, so a registration that
// overlapped the building and the first frame of the first screen would stall their text on
// every font lookup; once shown, the window's text has its fonts at hand.
class AfterFirstShow : public QObject
{
public:
    AfterFirstShow(QWidget *watched, std::function<void()> action)
        : QObject(watched)
        , m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        const std::function<void()> action = std::move(m_action);
        deleteLater();
        action();
    }

    std::function<void()> m_action;
};

} // namespace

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
    // Reading the system's fonts and registering the small faces take a worker as long as the
    // backend takes to start, which the first screen would otherwise wait for after it.
    m_smallFaces = AppFonts::startSmallFaces();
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
    finishSmallFaces();
    placeInRootView(new LocalisationScope(m_rootView));
}

void ModuleEnvironment::showStartupFailure(const StartupProblem &problem)
{
    qCCritical(lcModule).noquote() << "the start stopped:" << problem.file << problem.detail;
    if (!m_rootView)
        return;
    // Quitting closes the main window, which ends the host's message loop.
    QPointer<QWidget> view = m_rootView;
    finishSmallFaces();
    placeInRootView(new StartupFailureScreen(
        problem,
        [view] {
            if (view)
                view->window()->close();
        },
        m_rootView));
}

void ModuleEnvironment::finishSmallFaces()
{
    if (!m_smallFaces)
        return;
    reportMissingFonts(AppFonts::finishSmallFaces(std::move(*m_smallFaces)));
    m_smallFaces.reset();
}

void ModuleEnvironment::placeInRootView(QWidget *content)
{
    // The first screen does not wait for the large text faces: it is built and drawn with the
    // system's copies of them, and the registered ones take over once the window is shown.
    QWidget *rootView = m_rootView;
    new AfterFirstShow(rootView, [rootView] {
        AppFonts::registerTextFacesInBackground(rootView, reportMissingFonts);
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
