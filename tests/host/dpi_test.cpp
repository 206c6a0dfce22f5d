// Run with QT_SCALE_FACTOR set: 1.5 gives a 144-dpi monitor, 1.25 a 120-dpi one.

#include "testapplication.h"
#include "win32window.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Holds the creation request of the last window created on this thread while the hook is
// installed. It is a namespace-level variable because the hook procedure receives no user data.
CREATESTRUCTW requested;

// For HCBT_CREATEWND, lParam points to a CBT_CREATEWNDW whose lpcs is the creation request,
// captured before the window exists. Every code is then passed down the hook chain.
LRESULT CALLBACK recordCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND)
        requested = *reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

TEST(Win32WindowDpi, RequestsTheScaledRectangleTruncatedTowardZero)
{
    qv::testing::application();
    const int dpi = qEnvironmentVariableIntValue("QV_EXPECTED_DPI");
    ASSERT_GT(dpi, 0) << "set QV_EXPECTED_DPI beside QT_SCALE_FACTOR";
    const HHOOK hook = SetWindowsHookExW(WH_CBT, &recordCreation, nullptr, GetCurrentThreadId());

    Win32Window window;
    ASSERT_TRUE(
        window.Create(L"quorvel", Win32Window::Point(10, 10), Win32Window::Size(1280, 720)));
    UnhookWindowsHookEx(hook);

    struct Expected
    {
        int dpi, x, y, width, height;
    };
    // Rows are the requested 10,10 and 1280x720 scaled by dpi/96. At 144 the factor is 1.5: 15,15
    // and 1920x1080. At 120 it is 1.25: 12.5 truncates to 12, and the size becomes 1600x900.
    const Expected table[] = {{144, 15, 15, 1920, 1080}, {120, 12, 12, 1600, 900}};
    for (const Expected &e : table) {
        if (e.dpi != dpi)
            continue;
        EXPECT_EQ(requested.x, e.x);
        EXPECT_EQ(requested.y, e.y);
        EXPECT_EQ(requested.cx, e.width);
        EXPECT_EQ(requested.cy, e.height);
        // And the window is that large in physical pixels.
        RECT rect{};
        GetWindowRect(FindWindowW(L"VIRELL_RUNNER_WIN32_WINDOW", L"quorvel"), &rect);
        EXPECT_EQ(rect.right - rect.left, e.width);
        EXPECT_EQ(rect.bottom - rect.top, e.height);
        return;
    }
    FAIL() << "no expectation for " << dpi << " dpi";
}
