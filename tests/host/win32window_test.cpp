#include "testapplication.h"
#include "win32window.h"

#include <QLineEdit>
#include <QWidget>
#include <dwmapi.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <win32/qtbridge.h>
#include <windows.h>

namespace {

const wchar_t kClass[] = L"VIRELL_RUNNER_WIN32_WINDOW";
const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class TestWindow : public Win32Window
{
public:
    using Win32Window::EmbedChild;

    bool created_result = true;
    int created = 0;
    int destroyed = 0;
    std::vector<UINT> messages;

protected:
    bool OnCreated() override
    {
        ++created;
        return created_result;
    }
    void OnDestroyed() override { ++destroyed; }
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override
    {
        messages.push_back(message);
        return Win32Window::HandleMessage(window, message, wparam, lparam);
    }
};

void setLightTheme(std::optional<DWORD> value)
{
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &*value,
                        sizeof(DWORD));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
}

// The dark title bar as recorded on the window; empty when it was never set.
std::optional<bool> darkTitleBar(HWND window)
{
    const QVariant value = qv::win32::widgetForHandle(window)->property("qvDarkTitleBar");
    return value.isValid() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool operator==(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Win32WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { qv::testing::application(); }

    HWND create(TestWindow &window, const wchar_t *title)
    {
        if (!window.Create(title, Win32Window::Point(10, 10), Win32Window::Size(640, 360)))
            return nullptr;
        return FindWindowW(kClass, title);
    }
};

} // namespace

TEST_F(Win32WindowTest, TitleBarFollowsTheThemeValueAndItsLaterChange)
{
    struct Case
    {
        std::optional<DWORD> lightTheme;
        std::optional<bool> dark;
    };
    const Case cases[] = {{0, true}, {1, false}, {std::nullopt, std::nullopt}};
    for (const Case &c : cases) {
        setLightTheme(c.lightTheme);
        TestWindow window;
        const HWND handle = create(window, L"theme");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(darkTitleBar(handle), c.dark);
    }

    setLightTheme(1);
    TestWindow window;
    const HWND handle = create(window, L"theme-change");
    EXPECT_EQ(darkTitleBar(handle), false);
    setLightTheme(0);
    EXPECT_EQ(SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    EXPECT_EQ(darkTitleBar(handle), true);
    setLightTheme(std::nullopt);
}

TEST_F(Win32WindowTest, DpiChangeTakesTheSuggestedRectangleWithoutActivating)
{
    TestWindow window;
    const HWND handle = create(window, L"dpi");
    TestWindow other;
    const HWND otherHandle = create(other, L"other");
    other.Show();
    ASSERT_TRUE(qv::testing::spinUntil([&] { return GetActiveWindow() == otherHandle; }));

    RECT suggested{200, 120, 200 + 960, 120 + 540};
    EXPECT_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    qv::testing::drain();
    EXPECT_TRUE(windowRect(handle) == suggested);
    EXPECT_EQ(GetActiveWindow(), otherHandle);
}

TEST_F(Win32WindowTest, ChildFillsTheClientAreaAndTakesTheFocusOnActivation)
{
    TestWindow window;
    const HWND handle = create(window, L"child");
    auto *content = new QLineEdit;
    const HWND child = qv::win32::adoptWidget(content, L"CHILD");
    window.EmbedChild(child);
    auto *other = new QLineEdit(qv::win32::widgetForHandle(handle));

    RECT client{};
    RECT childClient{};
    GetClientRect(handle, &client);
    GetClientRect(child, &childClient);
    EXPECT_TRUE(client == childClient);

    window.Show();
    MoveWindow(handle, 30, 40, 900, 500, TRUE);
    qv::testing::drain();
    GetClientRect(handle, &client);
    GetClientRect(child, &childClient);
    EXPECT_EQ(client.right, 900);
    EXPECT_TRUE(client == childClient);

    other->setFocus();
    EXPECT_EQ(qv::win32::widgetForHandle(handle)->focusWidget(), other);
    SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(qv::win32::widgetForHandle(handle)->focusWidget(), content);
    delete content;
}

TEST_F(Win32WindowTest, DestructionPostsTheQuitMessageOnlyWhenAsked)
{
    for (const bool quit : {false, true}) {
        TestWindow window;
        const HWND handle = create(window, L"quit");
        window.SetQuitWhenDestroyed(quit);
        const int destroyedBefore = window.destroyed;
        DestroyWindow(handle);
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_GT(window.destroyed, destroyedBefore);
        MSG message{};
        const bool queued = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
        EXPECT_EQ(queued && message.message == WM_QUIT, quit) << "quit_when_destroyed " << quit;
        if (quit) {
            EXPECT_EQ(message.wParam, 0u);
        }
    }
}

TEST_F(Win32WindowTest, FailedOnCreatedKeepsTheWindowUntilTheObjectGoes)
{
    HWND handle = nullptr;
    {
        TestWindow window;
        window.created_result = false;
        EXPECT_FALSE(
            window.Create(L"refused", Win32Window::Point(10, 10), Win32Window::Size(100, 100)));
        handle = FindWindowW(kClass, L"refused");
        EXPECT_TRUE(IsWindow(handle));
        EXPECT_FALSE(IsWindowVisible(handle));
    }
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(Win32WindowTest, ShowTellsWhetherTheWindowWasVisibleAndSecondCreateReplaces)
{
    TestWindow window;
    const HWND first = create(window, L"first");
    EXPECT_FALSE(window.Show());
    EXPECT_TRUE(window.Show());
    const HWND second = create(window, L"second");
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window.created, 2);
}

TEST_F(Win32WindowTest, ClassIsUnregisteredWithTheLastWindowObject)
{
    {
        auto a = std::make_unique<TestWindow>();
        auto b = std::make_unique<TestWindow>();
        create(*a, L"a");
        create(*b, L"b");
        a.reset();
        // b is alive: the class stays.
        WNDCLASSW probe{};
        probe.lpfnWndProc = DefWindowProcW;
        probe.lpszClassName = kClass;
        EXPECT_EQ(RegisterClassW(&probe), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    }
    WNDCLASSW probe{};
    probe.lpfnWndProc = DefWindowProcW;
    probe.lpszClassName = kClass;
    EXPECT_NE(RegisterClassW(&probe), 0);
    EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}
