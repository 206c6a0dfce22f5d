/*
 * Tests the host's desktop plugins, partly inside a running Win32 host window and partly over bare
 * messenger pairs. RunningHost creates a HostWindow with the test module, finds its handle by
 * class and title, and takes the engine of the EngineView inside it. It then waits until the
 * window is visible and binds ClientBinding to the engine's module messenger, so that WindowFrame,
 * WindowManager, TrayIcon and UrlOpener calls reach the host's plugins. The await and awaitFailure
 * helpers run QCoro tasks to completion by spinning the event loop. The tests check window
 * placement and showing, window-manager calls, screen information, tray icon events, the URL
 * policy, and errors when no window or plugin exists.
 */
#include "../host/testapplication.h"
#include "hostwindow.h"

#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <client/desktop/trayicon.h>
#include <client/desktop/urlopener.h>
#include <client/desktop/windowframe.h>
#include <client/desktop/windowmanager.h>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>
#include <plugins/tray/trayiconservice.h>
#include <plugins/urlopener/urlopenerplugin.h>
#include <plugins/urlopener/urlpolicy.h>
#include <plugins/windowframe/windowframekit.h>
#include <plugins/windowframe/windowframetable.h>
#include <plugins/windowmanager/windowmanagerplugin.h>
#include <win32/qtbridge.h>
#include <windows.h>

using namespace qv;
using namespace qv::engine;

namespace {

// FindWindowW in SetUp looks the window up by this class name together with the title passed to
// Create.
const wchar_t kClass[] = L"VIRELL_RUNNER_WIN32_WINDOW";

// The task's result is handed to a callback in qApp's context, and the loop is spun until that
// callback has run; if the spin gives up first, the optional stays empty.
template<typename T>
std::optional<T> await(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    QCoro::connect(std::move(task), qApp, [&](T value) {
        result = std::move(value);
        done = true;
    });
    qv::testing::spinUntil([&] { return done; });
    return result;
}

// Whether a task without a value completed, and the text of its error when it failed.
std::optional<QString> awaitFailure(QCoro::Task<> task)
{
    std::optional<QString> failure;
    bool done = false;
    // Only BackendError is turned into text, and only that exception is caught here. The wrapper
    // completes either way, so done is still set.
    auto wrap = [](QCoro::Task<> inner, std::optional<QString> *out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const client::BackendError &error) {
            *out = error.text();
        }
    };
    // failure stays std::nullopt when the inner task finishes without a BackendError, so
    // std::nullopt means success.
    QCoro::connect(wrap(std::move(task), &failure), qApp, [&] { done = true; });
    qv::testing::spinUntil([&] { return done; });
    return failure;
}

// The host's main window with its engine, the stand-in module and the ten plugins.
class RunningHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qv::testing::application();
        EngineProject project(L"data");
        project.module_path = QStringLiteral(TEST_MODULE).toStdWString();
        m_window = std::make_unique<HostWindow>(project);
        ASSERT_TRUE(
            m_window->Create(L"plugins", Win32Window::Point(10, 10), Win32Window::Size(640, 360)));
        // "plugins" is the title given to Create just above, which picks out this test's window.
        m_handle = FindWindowW(kClass, L"plugins");
        // widgetForHandle maps the native handle to its Qt widget, and the EngineView below it
        // gives the engine whose messengers the tests use.
        m_engine = win32::widgetForHandle(m_handle)->findChild<EngineView *>()->engine();
        ASSERT_TRUE(qv::testing::spinUntil([&] { return IsWindowVisible(m_handle) != FALSE; }));
        // From here on, client calls without an explicit messenger go to this engine's plugins.
        client::ClientBinding::setMessenger(m_engine->moduleMessenger());
    }
    void TearDown() override
    {
        // The binding is cleared before the window and its engine are destroyed, and drain then
        // runs any events still queued for them.
        client::ClientBinding::setMessenger(nullptr);
        m_window.reset();
        qv::testing::drain();
    }

    RECT rect() const
    {
        RECT r{};
        GetWindowRect(m_handle, &r);
        return r;
    }

    std::unique_ptr<HostWindow> m_window;
    HWND m_handle = nullptr;
    EngineInstance *m_engine = nullptr;
};

} // namespace

TEST_F(RunningHost, WindowFrameKitCentresTheMainWindowAndServesItsTable)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    // Created centred on the work area under the pointer.
    EXPECT_EQ(rect().left, work.left + (work.right - work.left - 640) / 2);
    EXPECT_EQ(rect().top, work.top + (work.bottom - work.top - 360) / 2);

    client::WindowFrame frame(&qv_window_frame_table);
    ASSERT_TRUE(frame.isAvailable());
    EXPECT_EQ(qv_window_frame_table.mainWindow(), m_handle);
    // At 96 dpi logical and physical sizes are equal, which is why the outer size can be compared
    // with the 640 by 360 passed to Create.
    EXPECT_EQ(frame.dpi(), 96);
    EXPECT_EQ(frame.outerSize(), QSizeF(640, 360));

    frame.setMinimumSize(QSizeF(500, 300));
    frame.setSize(QSizeF(400, 200));
    // The request for 400 by 200 is raised to the 500 by 300 minimum set just before.
    EXPECT_EQ(frame.outerPhysicalSize(), QSize(500, 300));
    frame.setSize(QSizeF(700, 400));
    frame.centre();
    EXPECT_EQ(rect().left, work.left + (work.right - work.left - 700) / 2);
    EXPECT_EQ(rect().top, work.top + (work.bottom - work.top - 400) / 2);

    bool ready = false;
    // While showing is held, frame.show, ShowWindow and SetWindowPos with SWP_SHOWWINDOW all leave
    // the window hidden.
    frame.setMayBeShown(false);
    ShowWindow(m_handle, SW_HIDE);
    frame.show();
    EXPECT_FALSE(IsWindowVisible(m_handle));
    // Held however the window is shown, as the host shows it after the first frame.
    ShowWindow(m_handle, SW_SHOWNORMAL);
    SetWindowPos(m_handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_FALSE(IsWindowVisible(m_handle));
    // The window is shown only from the ready callback; by then the table reports that it may be
    // shown.
    frame.whenReady([&] {
        ready = true;
        frame.show();
    });
    ASSERT_TRUE(qv::testing::spinUntil([&] { return ready; }));
    EXPECT_TRUE(qv_window_frame_table.mayBeShown());
    EXPECT_TRUE(IsWindowVisible(m_handle));
}

TEST_F(RunningHost, WindowManagerRestoresShowsAndFocusesTheMainWindow)
{
    // std::nullopt from awaitFailure means the task finished without a BackendError.
    EXPECT_EQ(awaitFailure(client::WindowManager::ensureInitialized()), std::nullopt);
    ShowWindow(m_handle, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(m_handle));
    EXPECT_EQ(awaitFailure(client::WindowManager::show()), std::nullopt);
    EXPECT_FALSE(IsIconic(m_handle));
    EXPECT_TRUE(IsWindowVisible(m_handle));
    EXPECT_EQ(awaitFailure(client::WindowManager::focus()), std::nullopt);
    EXPECT_EQ(awaitFailure(client::WindowFrame::startDrag()), std::nullopt);
}

TEST_F(RunningHost, ScreenInformationDescribesTheScreens)
{
    // getScreens returns a list of maps, one per screen; the test environment is expected to have
    // one 800-wide screen at 96 dpi.
    MethodChannel channel(m_engine->moduleMessenger(), QStringLiteral("quorvel/screen_info"));
    const auto screens = await(channel.call(QStringLiteral("getScreens")));
    ASSERT_TRUE(screens && screens->isSuccess());
    ASSERT_EQ(screens->value().toList().size(), 1);
    const ValueMap screen = screens->value().toList().front().toMap();
    EXPECT_EQ(screen.value(QStringLiteral("dpi")).toInt(), 96);
    EXPECT_TRUE(screen.value(QStringLiteral("isMain")).toBool());
    EXPECT_EQ(screen.value(QStringLiteral("frame")).toMap().value(QStringLiteral("width")).toInt(),
              800);
    const auto current = await(channel.call(QStringLiteral("getCurrentScreen")));
    // With a single screen, the current screen must be that same map.
    EXPECT_EQ(current->value(), screens->value().toList().front());
}

TEST_F(RunningHost, TrayIconTakesAssetImagesAndReportsTheLeftButton)
{
    // A service of the test's own in place of the registered one, to reach its tray icon.
    plugins::TrayIconService service(m_engine->messenger(), m_engine);
    client::TrayIcon tray(m_engine->moduleMessenger());
    // Counts left and right button presses as the client reports them.
    struct Listener : client::TrayListener
    {
        int left = 0;
        int right = 0;
        void onTrayIconMouseDown() override { ++left; }
        void onTrayIconRightMouseDown() override { ++right; }
    } listener;
    tray.addListener(&listener);

    // An asset that does not exist gives false, while the host's own icon gives true.
    EXPECT_EQ(await(tray.setIcon(QStringLiteral("assets/images/missing.ico"))), false);
    EXPECT_EQ(await(tray.setIcon(QStringLiteral(HOST_ICON))), true);

    EXPECT_EQ(service.resolve(QStringLiteral("assets/images/tealTray.ico")),
              m_engine->assetFile(QStringLiteral("assets/images/tealTray.ico")));
    ASSERT_NE(service.trayIcon(), nullptr);
    // Trigger, DoubleClick and Context are sent in that order. Waiting for the right press, sent
    // last, means the earlier ones have arrived too, and only Trigger counts as a left press.
    Q_EMIT service.trayIcon()->activated(QSystemTrayIcon::Trigger);
    Q_EMIT service.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT service.trayIcon()->activated(QSystemTrayIcon::Context);
    ASSERT_TRUE(qv::testing::spinUntil([&] { return listener.right == 1; }));
    EXPECT_EQ(listener.left, 1);
    tray.removeListener(&listener);
}

TEST(UrlOpener, OpensOnlyWebAndMailAddresses)
{
    struct Case
    {
        const char *url;
        bool openable;
    };
    // Only web addresses with a host and mail addresses are openable; file, script and settings
    // schemes, a scheme with no host, a relative path and an empty string are not.
    const Case cases[] = {
        {"https://billing.example.com/session/42", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:support@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ms-settings:display", false},
        {"https://", false},
        {"relative/path", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plugins::UrlPolicy::isOpenable(QUrl(QString::fromLatin1(c.url))), c.openable)
            << c.url;
}

TEST(UrlOpener, ClientAsksThePluginAndNeverOpensARefusedAddress)
{
    qv::testing::application();
    auto [native, module] = BinaryMessenger::createPair();
    // The plugin is registered on the native end, and the client is bound to the other end of the
    // same pair.
    PluginRegistrar registrar(QStringLiteral("UrlOpenerPlugin"), native.get());
    registerUrlOpenerPlugin(&registrar);
    client::ClientBinding::setMessenger(module.get());
    EXPECT_EQ(await(client::UrlOpener::canLaunch(QUrl(QStringLiteral("https://example.com/")))),
              true);
    EXPECT_EQ(await(client::UrlOpener::canLaunch(QUrl(QStringLiteral("file:///tmp/x")))), false);
    // launch on a refused address reports false rather than opening it.
    EXPECT_EQ(await(client::UrlOpener::launch(QUrl(QStringLiteral("file:///tmp/x")))), false);
    // With the binding cleared, no plugin answers the call that follows.
    client::ClientBinding::setMessenger(nullptr);
    // Without a plugin the answer is false, never an error.
    EXPECT_EQ(await(client::UrlOpener::canLaunch(QUrl(QStringLiteral("https://example.com/")))),
              false);
}

// Registers only the window-manager plugin, with no host window, so initialising works but showing
// finds no main window.
TEST(WindowManager, FailsClearlyWithoutAWindow)
{
    qv::testing::application();
    auto [native, module] = BinaryMessenger::createPair();
    PluginRegistrar registrar(QStringLiteral("WindowManagerPlugin"), native.get());
    registerWindowManagerPlugin(&registrar);
    client::ClientBinding::setMessenger(module.get());
    EXPECT_EQ(awaitFailure(client::WindowManager::ensureInitialized()), std::nullopt);
    // Errors reach the client as text of the form "[channel/code] message".
    EXPECT_EQ(awaitFailure(client::WindowManager::show()),
              QStringLiteral("[window_manager/no-window] The main window does not exist."));
    // With no messenger bound, the call fails with an unavailable code instead of a no-window one.
    client::ClientBinding::setMessenger(nullptr);
    EXPECT_TRUE(awaitFailure(client::WindowManager::focus())
                    ->startsWith(QLatin1String("[window_manager/unavailable]")));
}
