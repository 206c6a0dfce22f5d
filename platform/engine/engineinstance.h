#pragma once

#include <QImage>
#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <engine/binarymessenger.h>
#include <engine/modulecontext.h>
#include <engine/pluginregistrar.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <windows.h>

namespace qv::engine {

class EngineView;

/// The running engine: the module it loaded, its view, the two messengers, the plugins'
/// registrars, frame callbacks and the plugins' share of the top-level window's messages.
class EngineInstance : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString assetFolder;
        QString icuDataFile;
        QString modulePath;
        QString entryPoint;
        QStringList arguments;
    };
    /// Looks at a top-level message; a value when it handled it.
    using MessageDelegate =
        std::function<std::optional<LRESULT>(HWND window, UINT message, WPARAM, LPARAM)>;

    explicit EngineInstance(Settings settings);
    ~EngineInstance() override;

    /// Loads the module and makes a view of physicalSize; the module's entry routine runs from
    /// the event loop. False, with the reason logged, when the module cannot be loaded or has
    /// no such entry routine; then nothing of the module runs.
    bool start(const QSize &physicalSize);
    bool isRunning() const { return m_running; }

    EngineView *view() const;
    /// The native side of the messenger.
    BinaryMessenger *messenger() const { return m_messenger; }
    /// The module's side of the messenger, as the module receives it.
    BinaryMessenger *moduleMessenger() const { return m_moduleMessenger.get(); }
    const Settings &settings() const { return m_settings; }
    /// An asset path ("assets/images/x.ico") as a file of the asset folder.
    QString assetFile(const QString &assetPath) const;

    PluginRegistrar *registrarForPlugin(const QString &pluginName);
    /// The plugins that asked for a registrar, in the order they first asked.
    const QStringList &pluginNames() const { return m_pluginNames; }
    /// The engine that handed out registrar; null for a registrar of no engine.
    static EngineInstance *forRegistrar(const PluginRegistrar *registrar);

    /// Runs callback once after the next frame.
    void addNextFrameCallback(std::function<void()> callback);
    /// Runs callback once after a frame drawn while the view is on screen: at the next one when
    /// the view is shown already.
    void addShownFrameCallback(std::function<void()> callback);
    /// Draws a frame soon: on screen when the view is shown, else into an image.
    void forceRedraw();
    int framesDrawn() const { return m_framesDrawn; }

    void reloadSystemFonts();

    int addMessageDelegate(MessageDelegate delegate);
    void removeMessageDelegate(int id);
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam);

    /// Called by the view after it painted.
    void viewPainted();

Q_SIGNALS:
    void frameDrawn();
    void systemFontsReloaded();

private:
    void runModule();
    void drawFrame();
    void finishFrame();

    Settings m_settings;
    QLibrary m_module;
    ModuleEntry m_entry = nullptr;
    ModuleContext m_context;
    QPointer<EngineView> m_view;
    QImage m_hiddenSurface;
    BinaryMessenger *m_messenger = nullptr;
    std::unique_ptr<BinaryMessenger> m_moduleMessenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_pluginNames;
    std::vector<std::function<void()>> m_frameCallbacks;
    std::vector<std::function<void()>> m_shownFrameCallbacks;
    std::vector<std::pair<int, MessageDelegate>> m_delegates;
    int m_nextDelegate = 1;
    int m_framesDrawn = 0;
    bool m_running = false;
    bool m_frameScheduled = false;
    bool m_finishScheduled = false;
};

} // namespace qv::engine
