/*
 * Tests the engine's Windows view. startEngine fills EngineProperties from a Start description and
 * wraps a DesktopEngine in a 640 by 360 ViewController. The tests cover a failed load, the
 * module's entry routine and arguments, frame callbacks, window message delegates, plugin
 * registrars and teardown. qv::testing::application sets up the application before each test, and
 * drain or spinUntil run the event loop so the deferred work of the engine and the module can
 * happen. The tests expect the module at TEST_MODULE to answer on a test/echo channel and to set
 * view properties that they read back.
 */
#include "../host/testapplication.h"

#include <QFileInfo>
#include <QPointer>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <engine/hostsupport.h>
#include <engine/methodchannel.h>
#include <engine/viewcontroller.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

using namespace qv::engine;

namespace {

// The default module path, converted once to the wide string that EngineProperties takes.
const std::wstring kModule = QStringLiteral(TEST_MODULE).toStdWString();

struct Start
{
    std::wstring module = kModule;
    std::string entrypoint;
    std::vector<std::string> arguments;
};

std::unique_ptr<ViewController> startEngine(const Start &start)
{
    // argv points into start.arguments, and properties points into start, so start must stay alive
    // while the engine is created. An empty list passes a null argv with a count of zero.
    std::vector<const char *> argv;
    for (const std::string &argument : start.arguments)
        argv.push_back(argument.c_str());
    EngineProperties properties;
    properties.assets_path = L"assets-folder";
    properties.icu_data_path = L"icudtl.dat";
    properties.module_path = start.module.c_str();
    properties.entrypoint = start.entrypoint.c_str();
    properties.entrypoint_argc = int(argv.size());
    properties.entrypoint_argv = argv.empty() ? nullptr : argv.data();
    return std::make_unique<ViewController>(640, 360, std::make_unique<DesktopEngine>(properties));
}

class EngineViewTest : public ::testing::Test
{
protected:
    void SetUp() override { qv::testing::application(); }

    static EngineInstance *engineOf(const ViewController &controller)
    {
        return controller.engine()->instance();
    }
};

} // namespace

TEST_F(EngineViewTest, ViewCannotBeMadeWithoutTheModuleOrItsEntryRoutine)
{
    // A missing module, a missing entry routine, and a file that is not a module at all.
    const std::vector<Start> failing = {
        Start{L"/no/such/app.so", "", {}},
        Start{kModule, "no_such_entry", {}},
        // Not a module at all.
        Start{QStringLiteral(TEST_SOURCE_FILE).toStdWString(), "", {}},
    };
    for (const Start &start : failing) {
        ::testing::internal::CaptureStderr();
        // A failed creation still gives a controller, but one without an engine or a view.
        const std::unique_ptr<ViewController> controller = startEngine(start);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const std::string line = "Failed to create view controller.\n";
        // The engine's own diagnostics (logging) may precede the line.
        EXPECT_TRUE(errors.size() >= line.size() &&
                    errors.compare(errors.size() - line.size(), line.size(), line) == 0)
            << errors;
        EXPECT_EQ(controller->engine(), nullptr);
        EXPECT_EQ(controller->view(), nullptr);
        // forceRedraw on a controller without an engine must be harmless.
        controller->forceRedraw();
    }
}

TEST_F(EngineViewTest, ModuleRunsFromTheEventLoopWithItsContext)
{
    const std::unique_ptr<ViewController> controller =
        startEngine(Start{kModule, "", {"one", "", "\xC3\xBC"}});
    ASSERT_NE(controller->view(), nullptr);
    EngineView *view = engineOf(*controller)->view();
    // Not during the creation: after the host has finished its window.
    EXPECT_FALSE(view->property("qvModuleArguments").isValid());
    qv::testing::drain();
    EXPECT_EQ(view->property("qvModuleArguments").toStringList(),
              (QStringList{QStringLiteral("one"), QString(), QStringLiteral("\u00fc")}));
    // The relative assets-folder reaches the module as an absolute path that ends in it.
    EXPECT_TRUE(QFileInfo(view->property("qvModuleAssetFolder").toString()).isAbsolute());
    EXPECT_TRUE(
        view->property("qvModuleAssetFolder").toString().endsWith(QLatin1String("/assets-folder")));

    // The module answers on its side of the messenger.
    MethodChannel echo(engineOf(*controller)->messenger(), QStringLiteral("test/echo"));
    std::optional<MethodResult> answer;
    echo.invokeMethod(QStringLiteral("ping"), QStringLiteral("hello"),
                      [&](const MethodResult &result) { answer = result; });
    // The reply comes through the event loop, so the test spins until the callback has run.
    ASSERT_TRUE(qv::testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->value().toString(), QStringLiteral("hello"));
}

TEST_F(EngineViewTest, NamedEntryPointRunsInsteadOfTheDefault)
{
    const std::unique_ptr<ViewController> controller =
        startEngine(Start{kModule, "qv_test_other_entry", {}});
    ASSERT_NE(controller->view(), nullptr);
    qv::testing::drain();
    EngineView *view = engineOf(*controller)->view();
    EXPECT_EQ(view->property("qvEntry").toString(), QStringLiteral("other"));
    // The named entry routine is run without an arguments property.
    EXPECT_FALSE(view->property("qvModuleArguments").isValid());
}

TEST_F(EngineViewTest, NextFrameCallbackRunsOnceAfterAFrameOfTheHiddenView)
{
    const std::unique_ptr<ViewController> controller = startEngine(Start{});
    ASSERT_NE(controller->view(), nullptr);
    qv::testing::drain();
    int calls = 0;
    // The callback is set after draining, so only the frame forced below can fire it.
    controller->engine()->setNextFrameCallback([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    controller->forceRedraw();
    ASSERT_TRUE(qv::testing::spinUntil([&] { return calls == 1; }));
    const int frames = engineOf(*controller)->framesDrawn();
    // A further frame must not call the callback again.
    controller->forceRedraw();
    ASSERT_TRUE(
        qv::testing::spinUntil([&] { return engineOf(*controller)->framesDrawn() > frames; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(EngineViewTest, TopLevelMessagesGoToTheDelegatesInOrderUntilOneHandlesThem)
{
    const std::unique_ptr<ViewController> controller = startEngine(Start{});
    ASSERT_NE(controller->view(), nullptr);
    EngineInstance *engine = engineOf(*controller);
    const HWND window = controller->view()->nativeWindow();
    // With no delegates the message goes unhandled.
    EXPECT_EQ(controller->engine()->processExternalWindowMessage(window, WM_SIZE, 0, 0),
              std::nullopt);

    std::vector<int> asked;
    const int first = engine->addMessageDelegate([&](HWND, UINT message, WPARAM, LPARAM) {
        asked.push_back(1);
        // The first delegate handles only WM_APP, answering 7; for any other message it returns
        // nullopt and the next delegate is asked.
        return message == WM_APP ? std::optional<LRESULT>(7) : std::nullopt;
    });
    engine->addMessageDelegate([&](HWND, UINT, WPARAM, LPARAM) {
        asked.push_back(2);
        return std::optional<LRESULT>(9);
    });
    EXPECT_EQ(controller->engine()->processExternalWindowMessage(window, WM_APP, 0, 0), 7);
    // Because the first delegate handled WM_APP, the second was never asked.
    EXPECT_EQ(asked, (std::vector<int>{1}));
    EXPECT_EQ(controller->engine()->processExternalWindowMessage(window, WM_SIZE, 0, 0), 9);
    // A delegate is removed by the id addMessageDelegate returned.
    engine->removeMessageDelegate(first);
    asked.clear();
    EXPECT_EQ(controller->engine()->processExternalWindowMessage(window, WM_APP, 0, 0), 9);
    EXPECT_EQ(asked, (std::vector<int>{2}));
}

TEST_F(EngineViewTest, RegistrarsAreKeptByNameAndLeadBackToTheirEngine)
{
    const std::unique_ptr<ViewController> controller = startEngine(Start{});
    ASSERT_NE(controller->view(), nullptr);
    PluginRegistrar *tray = controller->engine()->registrarForPlugin("TrayPlugin");
    // A second request by the same name gives the same registrar; another name gives another
    // registrar.
    EXPECT_EQ(controller->engine()->registrarForPlugin("TrayPlugin"), tray);
    EXPECT_NE(controller->engine()->registrarForPlugin("Other"), tray);
    EXPECT_EQ(tray->pluginName(), QStringLiteral("TrayPlugin"));
    EXPECT_EQ(EngineInstance::forRegistrar(tray), engineOf(*controller));
    PluginRegistrar loose(QStringLiteral("loose"), nullptr);
    // A registrar made without an engine leads back to none.
    EXPECT_EQ(EngineInstance::forRegistrar(&loose), nullptr);
}

TEST_F(EngineViewTest, RegistrarRunsViewShownWorkAfterTheFirstFrameOnScreenOnly)
{
    int looseCalls = 0;
    const PluginRegistrar loose(QStringLiteral("loose"), nullptr);
    // A registrar without an engine runs the work at once.
    loose.whenViewShown([&] { ++looseCalls; });
    EXPECT_EQ(looseCalls, 1);

    const std::unique_ptr<ViewController> controller = startEngine(Start{});
    ASSERT_NE(controller->view(), nullptr);
    EngineInstance *engine = engineOf(*controller);
    int calls = 0;
    controller->engine()->registrarForPlugin("BackendCorePlugin")->whenViewShown([&] { ++calls; });
    const int frames = engine->framesDrawn();
    controller->forceRedraw();
    ASSERT_TRUE(qv::testing::spinUntil([&] { return engine->framesDrawn() > frames; }));
    EXPECT_EQ(calls, 0) << "ran after a frame of the hidden view";

    // Showing the view makes the next frame one that is on screen.
    engine->view()->show();
    ASSERT_TRUE(qv::testing::spinUntil([&] { return calls == 1; }));
    const int shownFrames = engine->framesDrawn();
    controller->forceRedraw();
    ASSERT_TRUE(qv::testing::spinUntil([&] { return engine->framesDrawn() > shownFrames; }));
    // The work runs once, not again on later frames.
    EXPECT_EQ(calls, 1);
}

TEST_F(EngineViewTest, DestroyingTheControllerShutsTheEngineDown)
{
    std::unique_ptr<ViewController> controller = startEngine(Start{});
    ASSERT_NE(controller->view(), nullptr);
    qv::testing::drain();
    // QPointers become null when their object is deleted, which lets the test see the teardown.
    QPointer<EngineInstance> engine = engineOf(*controller);
    QPointer<EngineView> view = engine->view();
    auto plugin = std::make_unique<QObject>();
    QPointer<QObject> pluginGuard = plugin.get();
    // The registrar takes ownership of the plugin, so the engine's teardown must delete it.
    controller->engine()->registrarForPlugin("Plugin")->addPlugin(std::move(plugin));
    const HWND window = controller->view()->nativeWindow();
    EXPECT_TRUE(IsWindow(window));
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_EQ(std::wstring(className), L"QUORVEL_ENGINE_VIEW");

    // Resetting the controller must delete the engine, the view and the plugin and destroy the
    // native window before it returns.
    controller.reset();
    EXPECT_TRUE(engine.isNull());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(pluginGuard.isNull());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(EngineViewTest, MonitorDpiFollowsTheScreen)
{
    EXPECT_EQ(monitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)), 96u);
    // A null monitor also gives 96.
    EXPECT_EQ(monitorDpi(nullptr), 96u);
}
