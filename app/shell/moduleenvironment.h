#pragma once

#include "startupenvironment.h"
#include "windowframe.h"
#include "windowmanager.h"

#include <QPointer>
#include <QWidget>
#include <client/desktop/trayicon.h>
#include <memory>
#include <optional>
#include <vector>
#include <widgets/appfonts.h>

class LocalisationScope;

/// The start-up steps carried out for real inside the engine: the toolkit of the host's
/// process, the localisation library with the user's settings store, the backend client with
/// the deployment's options, the crash hooks, and the window and tray services.
class ModuleEnvironment : public StartupEnvironment
{
public:
    /// rootView: the engine's view, into which the root is placed. windowFrame and
    /// windowManager as the host offers them; when it offers none, the operations are carried
    /// out on the top-level widget of rootView. tray: the tray icon service, if any.
    ModuleEnvironment(QWidget *rootView, std::unique_ptr<WindowFrame> windowFrame = nullptr,
                      std::unique_ptr<WindowManager> windowManager = nullptr,
                      qv::client::TrayIcon *tray = nullptr);
    ~ModuleEnvironment() override;

    void ensureToolkitBinding() override;
    QCoro::Task<> initialiseLocalisation() override;
    QCoro::Task<> initialiseBackend() override;
    void installToolkitErrorHandler() override;
    void installUncaughtErrorHandler() override;
    WindowManager &windowManager() override { return *m_windowManager; }
    WindowFrame &windowFrame() override { return *m_windowFrame; }
    void startRoot() override;
    void addTrayListener(std::unique_ptr<qv::client::TrayListener> listener) override;
    void showStartupFailure(const StartupProblem &problem) override;

private:
    /// Has the icon and heading faces registered before the first screen is built: its icons
    /// are drawn as it is built.
    void finishSmallFaces();
    /// Puts content into the engine's view; the text faces are registered once it is shown.
    void placeInRootView(QWidget *content);

    QPointer<QWidget> m_rootView;
    std::unique_ptr<WindowFrame> m_windowFrame;
    std::unique_ptr<WindowManager> m_windowManager;
    QPointer<qv::client::TrayIcon> m_tray;
    std::vector<std::unique_ptr<qv::client::TrayListener>> m_trayListeners;
    std::optional<AppFonts::PendingFaces> m_smallFaces;
};
