/*
 * Checks HostWindow on Windows. Each test builds it from an EngineProject folder, creates the
 * native window, finds it again by class name and a title unique to that test, and reaches the
 * engine through the Qt bridge's widget for that handle. From there the tests check first-frame
 * visibility, plugin order, module arguments, message delegation, font reloads and shutdown order.
 * SetUp makes sure the shared QApplication exists, and spinUntil drives its event loop for results
 * that arrive asynchronously.
 */
#include "hostwindow.h"
#include "testapplication.h"

#include <QPointer>
#include <engine/engineinstance.h>
#include <engine/engineview.h>
#include <gtest/gtest.h>
#include <win32/qtbridge.h>
#include <windows.h>

namespace {

const wchar_t kClass[] = L"VIRELL_RUNNER_WIN32_WINDOW";

class HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { qv::testing::application(); }

    // The window of title and its engine, once created from the test module beside the tests.
    HWND create(HostWindow &window, const wchar_t *title)
    {
        // Returning nullptr on a failed Create lets the caller's ASSERT_NE stop the test.
        if (!window.Create(title, Win32Window::Point(10, 10), Win32Window::Size(640, 360)))
            return nullptr;
        return FindWindowW(kClass, title);
    }

    static qv::engine::EngineView *view(HWND window)
    {
        QWidget *widget = qv::win32::widgetForHandle(window);
        // Null when the handle has no Qt widget or the widget holds no EngineView.
        return widget ? widget->findChild<qv::engine::EngineView *>() : nullptr;
    }

    static QSize physicalClientSize(HWND window)
    {
        RECT rect{};
        // Client rectangles are in physical pixels, so the view and the window are compared on the
        // same scale.
        GetClientRect(window, &rect);
        return QSize(rect.right - rect.left, rect.bottom - rect.top);
    }
};

} // namespace

TEST_F(HostWindowTest, StaysHiddenUntilTheEngineDrewAFrame)
{
    HostWindow window{EngineProject(L"data")};
    const HWND handle = create(window, L"first frame");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(view(handle), nullptr);
    // Right after Create the window is hidden and no frame has been drawn; it becomes visible only
    // once the engine has drawn at least one frame.
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_EQ(view(handle)->engine()->framesDrawn(), 0);
    ASSERT_TRUE(qv::testing::spinUntil([&] { return IsWindowVisible(handle) != FALSE; }));
    EXPECT_GE(view(handle)->engine()->framesDrawn(), 1);
}

TEST_F(HostWindowTest, RegistersTheTenPluginsInTheTablesOrder)
{
    HostWindow window{EngineProject(L"data")};
    const HWND handle = create(window, L"plugins");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(view(handle), nullptr);
    const QStringList expected = {
        QStringLiteral("WindowFramePlugin"),    QStringLiteral("CloudDatabasePlugin"),
        QStringLiteral("AuthenticationPlugin"), QStringLiteral("BackendCorePlugin"),
        QStringLiteral("CloudStoragePlugin"),   QStringLiteral("ScreenInfoPlugin"),
        QStringLiteral("PdfRenderPlugin"),      QStringLiteral("TrayPlugin"),
        QStringLiteral("UrlOpenerPlugin"),      QStringLiteral("WindowManagerPlugin"),
    };
    // The comparison is of the whole list, so both the set of plugins and their order must match.
    EXPECT_EQ(view(handle)->engine()->pluginNames(), expected);
}

TEST_F(HostWindowTest, ModuleRunsWithTheArgumentsAndTheViewFillsTheWindow)
{
    EngineProject project(L"data");
    // Includes an empty argument, which the module reports as an empty string.
    project.entrypoint_arguments = {"first", "", "\xC3\xBC"};
    HostWindow window(project);
    const HWND handle = create(window, L"arguments");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(qv::testing::spinUntil(
        [&] { return view(handle)->property("qvModuleArguments").isValid(); }));
    EXPECT_EQ(view(handle)->property("qvModuleArguments").toStringList(),
              (QStringList{QStringLiteral("first"), QString(), QStringLiteral("\u00fc")}));
    const HWND child = qv::win32::handleForWidget(view(handle));
    EXPECT_EQ(GetParent(child), handle);
    EXPECT_EQ(physicalClientSize(child), physicalClientSize(handle));
}

TEST_F(HostWindowTest, MessageTheEngineHandlesNeverReachesTheBase)
{
    HostWindow window{EngineProject(L"data")};
    const HWND handle = create(window, L"engine first");
    ASSERT_NE(handle, nullptr);
    qv::engine::EngineInstance *engine = view(handle)->engine();
    std::vector<UINT> offered;
    // The delegate sees each message before the base window. Returning a value for WM_SIZE ends
    // handling there, so the base never resizes the child view.
    engine->addMessageDelegate([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        offered.push_back(message);
        if (message == WM_SIZE)
            return 42;
        return std::nullopt;
    });
    const HWND child = qv::win32::handleForWidget(view(handle));
    const QSize before = physicalClientSize(child);

    // MoveWindow sends its own WM_SIZE, which the delegate also swallows. The explicit send then
    // checks that the delegate's 42 comes back unchanged, while the child keeps its old size and
    // the window grows.
    MoveWindow(handle, 0, 0, 900, 500, TRUE);
    EXPECT_EQ(SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(900, 500)), 42);
    EXPECT_EQ(physicalClientSize(child), before);
    EXPECT_NE(physicalClientSize(handle), before);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.back(), UINT(WM_SIZE));
}

TEST_F(HostWindowTest, FontChangeReloadsTheEnginesFonts)
{
    HostWindow window{EngineProject(L"data")};
    const HWND handle = create(window, L"fonts");
    ASSERT_NE(handle, nullptr);
    int reloads = 0;
    QObject::connect(view(handle)->engine(), &qv::engine::EngineInstance::systemFontsReloaded,
                     [&] { ++reloads; });
    // SendMessageW is synchronous, so the reload has already happened when it returns and no
    // event-loop spinning is needed.
    EXPECT_EQ(SendMessageW(handle, WM_FONTCHANGE, 0, 0), 0);
    EXPECT_EQ(reloads, 1);
}

TEST_F(HostWindowTest, ClosingShutsTheEngineDownBeforeTheQuitMessage)
{
    QPointer<qv::engine::EngineInstance> engine;
    {
        HostWindow window{EngineProject(L"data")};
        const HWND handle = create(window, L"closing");
        ASSERT_NE(handle, nullptr);
        // Makes destroying the window post WM_QUIT to this thread's queue.
        window.SetQuitWhenDestroyed(true);
        engine = view(handle)->engine();
        QPointer<qv::engine::EngineView> engineView = view(handle);
        // The close destroys the window, the engine and the view before SendMessageW returns. Only
        // after that is the quit message found waiting in the queue.
        SendMessageW(handle, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_TRUE(engine.isNull());
        EXPECT_TRUE(engineView.isNull());
        MSG message{};
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, UINT(WM_QUIT));
        // Destroying the window object now touches no engine.
    }
    // Runs any deferred deletes left after the HostWindow object has been destroyed.
    qv::testing::drain();
}

TEST_F(HostWindowTest, MissingModuleFailsTheCreation)
{
    HostWindow window{EngineProject(L"no-such-folder")};
    ::testing::internal::CaptureStderr();
    // Create fails because the module folder does not exist, and it reports the failure on stderr.
    EXPECT_FALSE(window.Create(L"missing", Win32Window::Point(10, 10), Win32Window::Size(64, 64)));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Failed to create view controller.\n"), std::string::npos) << errors;
    // Messages after the failure find a controller without an engine and are handled normally.
    const HWND handle = FindWindowW(kClass, L"missing");
    EXPECT_EQ(SendMessageW(handle, WM_SIZE, 0, 0), 0);
}
