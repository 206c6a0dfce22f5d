/*
 * Checks how the Win32 window calls behave when each window is backed by a Qt widget from
 * `qv::win32`. One window class, registered once per suite, routes every message to
 * `recordingProcedure`, which appends it to the shared `received()` list. The tests compare that
 * list, or counts in it, with what creation, destruction, posting, closing and widget changes
 * should send. A CBT hook covers creation that is moved or refused. The last two tests look at
 * monitors, DPI and loading a system library.
 */
#include "../host/testapplication.h"

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <shellscalingapi.h>
#include <vector>
#include <win32/qtbridge.h>
#include <windows.h>

namespace {

const wchar_t kClass[] = L"QV_TEST_WINDOW";

// A function-local static, so the free callback and every test share one list; `SetUp` clears it
// before each test.
std::vector<UINT> &received()
{
    static std::vector<UINT> messages;
    return messages;
}

LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received().push_back(message);
    // A non-null creation parameter makes `WM_CREATE` return -1, which refuses the creation;
    // `create(&refuse)` relies on this.
    if (message == WM_CREATE && reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams)
        return -1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Counts hooked creations over the whole program and is never reset, so the check for 2 assumes
// only the hook test creates windows while hooked.
int hookCalls = 0;
bool refuseCreation = false;

LRESULT CALLBACK movingHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        ++hookCalls;
        // A nonzero return for `HCBT_CREATEWND` prevents the window from being created.
        if (refuseCreation)
            return 1;
        CREATESTRUCTW *create = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
        // Overrides the requested position of 10,20 so the test can see the hook took effect.
        create->x = 33;
        create->y = 44;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Windows : public ::testing::Test
{
protected:
    // Runs once for the suite: the application must exist before any window, and a class can be
    // registered only once.
    static void SetUpTestSuite()
    {
        qv::testing::application();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.lpszClassName = kClass;
        ASSERT_NE(RegisterClassW(&windowClass), 0);
    }
    void SetUp() override { received().clear(); }

    // The style has no `WS_VISIBLE`, so the window starts hidden. `parameter` reaches `WM_CREATE`
    // as `lpCreateParams`.
    static HWND create(LPVOID parameter = nullptr)
    {
        return CreateWindowExW(0, kClass, L"test", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                               nullptr, GetModuleHandleW(nullptr), parameter);
    }
};

} // namespace

TEST_F(Windows, CreationSendsItsMessagesInOrderAndFailsAsDocumented)
{
    const HWND window = create();
    ASSERT_NE(window, nullptr);
    // Creation must send exactly these three messages, in this order, to the procedure.
    EXPECT_EQ(received(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE}));
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_FALSE(IsWindowVisible(window));
    DestroyWindow(window);

    received().clear();
    int refuse = 1;
    EXPECT_EQ(create(&refuse), nullptr);
    // A window refused in `WM_CREATE` is still torn down, so its last message is `WM_NCDESTROY`.
    EXPECT_EQ(received().back(), UINT(WM_NCDESTROY));

    EXPECT_EQ(CreateWindowExW(0, L"NO_SUCH_CLASS", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Windows, CreationHookMayMoveOrRefuseTheWindow)
{
    const HHOOK hook = SetWindowsHookExW(WH_CBT, movingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const HWND moved = create();
    RECT rect{};
    GetWindowRect(moved, &rect);
    EXPECT_EQ(rect.left, 33);
    EXPECT_EQ(rect.top, 44);
    refuseCreation = true;
    EXPECT_EQ(create(), nullptr);
    refuseCreation = false;
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    DestroyWindow(moved);
    // One creation was moved and one was refused. The second unhook failed, so no later creation
    // is counted.
    EXPECT_EQ(hookCalls, 2);
}

TEST_F(Windows, DestroyingEndsTheHandleAndReleasesAdoptedChildren)
{
    const HWND window = create();
    auto *content = new QWidget;
    QPointer<QWidget> guard(content);
    // Wraps the widget in a native handle, which the next line re-parents under the test window.
    const HWND child = qv::win32::adoptWidget(content, L"CONTENT");
    SetParent(child, window);
    EXPECT_EQ(GetParent(child), window);
    // A class cannot be unregistered while one of its windows exists.
    ASSERT_TRUE(UnregisterClassW(kClass, nullptr) == FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));

    received().clear();
    EXPECT_TRUE(DestroyWindow(window));
    // Destroying sends the procedure only these two messages; the destroyed child's messages go
    // elsewhere.
    EXPECT_EQ(received(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    // Runs deferred deletes, so the guard check that follows would see it if the widget had been
    // deleted with its parent.
    qv::testing::drain();
    // The adopted widget stays with its owner; only its handle went with the parent.
    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(content->parentWidget(), nullptr);
    EXPECT_FALSE(IsWindow(child));
    // The test still owns the widget and must free it itself.
    delete content;
}

TEST_F(Windows, PostedMessagesArriveInOrderAndQuitOnlyAfterThem)
{
    const HWND window = create();
    PostMessageW(window, WM_APP + 1, 1, 0);
    // `WM_QUIT` is only returned once the queue holds nothing else, so `WM_APP + 2`, posted after
    // it, still comes first.
    PostQuitMessage(3);
    PostMessageW(window, WM_APP + 2, 2, 0);
    MSG message{};
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, UINT(WM_APP + 1));
    // `DefWindowProcW` returns 0 for an application message.
    EXPECT_EQ(DispatchMessageW(&message), 0);
    ASSERT_TRUE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, UINT(WM_APP + 2));
    // `GetMessageW` returns false on `WM_QUIT`, and `wParam` carries the exit code given to
    // `PostQuitMessage`.
    EXPECT_FALSE(GetMessageW(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(std::uintptr_t(0x12345)), WM_APP, 0, 0));
    DestroyWindow(window);
}

TEST_F(Windows, WaitingForAMessageRunsQtAndClosingBecomesWmClose)
{
    const HWND window = create();
    ShowWindow(window, SW_SHOWNORMAL);
    // A Qt event while the loop waits: the user closes the window.
    QTimer::singleShot(0, [window] { qv::win32::widgetForHandle(window)->close(); });
    QTimer::singleShot(0, [] { PostQuitMessage(0); });
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0))
        DispatchMessageW(&message);
    EXPECT_NE(std::find(received().begin(), received().end(), UINT(WM_CLOSE)), received().end());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Windows, WhatHappensToTheWidgetReachesTheProcedureAsMessages)
{
    const HWND window = create();
    QWidget *widget = qv::win32::widgetForHandle(window);
    ShowWindow(window, SW_SHOWNORMAL);
    qv::testing::drain();
    auto count = [](UINT message) {
        return std::count(received().begin(), received().end(), message);
    };
    received().clear();

    // Each widget change below is expected to come back to the procedure as the matching Win32
    // message.
    widget->resize(410, 220);
    qv::testing::drain();
    EXPECT_EQ(count(WM_SIZE), 1);

    QEvent theme(QEvent::ThemeChange);
    QCoreApplication::sendEvent(widget, &theme);
    EXPECT_EQ(count(WM_DWMCOLORIZATIONCOLORCHANGED), 1);

    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 3);
    QApplication::setFont(font);
    qv::testing::drain();
    // At least one, since changing the application font may reach the widget more than once.
    EXPECT_GE(count(WM_FONTCHANGE), 1);

    received().clear();
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation arrives asynchronously, so events run until a `WM_ACTIVATE` is seen or the bound
    // passes; the next line does the checking.
    qv::testing::spinUntil([&] { return count(WM_ACTIVATE) > 0; });
    EXPECT_GE(count(WM_ACTIVATE), 1);
    DestroyWindow(window);
}

TEST_F(Windows, MonitorsReportTheirAreasAndDpi)
{
    // The point lies far outside any screen: `DEFAULTTONEAREST` still gives a monitor,
    // `DEFAULTTONULL` gives none.
    const HMONITOR monitor = MonitorFromPoint(POINT{-5000, -5000}, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{-5000, -5000}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(info.dwFlags, DWORD(MONITORINFOF_PRIMARY));
    EXPECT_GT(info.rcWork.right, info.rcWork.left);
    UINT x = 0;
    UINT y = 0;
    EXPECT_EQ(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, 96u);
    // A size smaller than `MONITORINFO` makes the call fail.
    info.cbSize = 4;
    EXPECT_FALSE(GetMonitorInfoW(monitor, &info));
}

TEST_F(Windows, SystemLibraryGivesTheNonClientScalingCall)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(GetProcAddress(user32, "EnableNonClientDpiScaling"), nullptr);
    EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(user32));
    // A missing library yields a null handle rather than an error thrown.
    EXPECT_EQ(LoadLibraryA("no-such-library.so"), nullptr);
}
