/*
 * Implements the top-level window that HostWindow builds on. Create registers the shared window
 * class on first use, creates a DPI-scaled hidden window and passes this object as the creation
 * parameter. WindowProcedure binds the handle to the object on WM_NCCREATE and then sends every
 * later message to the virtual HandleMessage. ReleaseNativeWindow runs OnDestroyed, destroys the
 * handle, and unregisters the class once active_window_count is zero. The title bar follows the
 * user's light or dark setting at creation and on each colorization change.
 */
#include "win32window.h"

#include "resource.h"

#include <dwmapi.h>
#include <engine/hostsupport.h>

namespace {

// Watched by the window-frame kit, which takes over the window of exactly this class.
constexpr const wchar_t kWindowClassName[] = L"VIRELL_RUNNER_WIN32_WINDOW";

// The per-user key whose AppsUseLightTheme value chooses between a light and a dark title bar.
constexpr const wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// DWMWA_USE_IMMERSIVE_DARK_MODE; older Windows headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;

// The number of live Win32Window objects.
int active_window_count = 0;

using EnableNonClientDpiScalingProc = BOOL(WINAPI *)(HWND);

// For example, 10 at 120 DPI (factor 1.25) gives 12.5, which becomes 12.
int Scale(std::int32_t source, double scale_factor)
{
    // Truncated toward zero.
    return static_cast<int>(source * scale_factor);
}

// Lets Windows scale the non-client area with the DPI, where it can.
void EnableFullDpiSupportIfAvailable(HWND window)
{
    // Looked up at run time, so the call is skipped where User32 does not export
    // EnableNonClientDpiScaling.
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    FARPROC procedure = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
    if (procedure) {
        const auto enable = reinterpret_cast<EnableNonClientDpiScalingProc>(
            reinterpret_cast<void (*)()>(procedure));
        enable(window);
    }
    ::FreeLibrary(user32);
}

// Whether the window class is registered; created on first use.
class WindowClassRegistry
{
public:
    static WindowClassRegistry &Instance()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    bool IsRegistered() const { return registered; }
    void SetRegistered(bool value) { registered = value; }

private:
    WindowClassRegistry() = default;

    // Set even when RegisterClassW failed, so a failed registration is not retried until the class
    // is unregistered.
    bool registered = false;
};

} // namespace

Win32Window::Win32Window()
{
    ++active_window_count;
}

Win32Window::~Win32Window()
{
    // Decremented before releasing, so destroying the last object also unregisters the class.
    --active_window_count;
    ReleaseNativeWindow();
}

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    // Destroys any earlier window first, so a second Create leaves only one native window. The
    // count includes this object, so the class stays registered.
    ReleaseNativeWindow();

    WindowClassRegistry &registry = WindowClassRegistry::Instance();
    if (!registry.IsRegistered()) {
        WNDCLASSW window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = WindowProcedure;
        window_class.cbClsExtra = 0;
        window_class.cbWndExtra = 0;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = nullptr;
        window_class.lpszMenuName = nullptr;
        window_class.lpszClassName = kWindowClassName;
        // A failed registration shows as a failed creation below.
        ::RegisterClassW(&window_class);
        registry.SetRegistered(true);
    }

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // The origin is looked up in logical units to choose the monitor whose DPI scales the position
    // and size.
    HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = qv::engine::monitorDpi(monitor);
    const double scale_factor = dpi / 96.0;

    // The last argument, this, arrives as lpCreateParams in WM_NCCREATE. No WS_VISIBLE is given,
    // so the window stays hidden until Show.
    HWND window = ::CreateWindowExW(
        0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale_factor),
        Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
        Scale(size.height, scale_factor), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplySystemTheme(window);
    return OnCreated();
}

bool Win32Window::Show()
{
    return ::ShowWindow(window_handle, SW_SHOWNORMAL) != FALSE;
}

void Win32Window::ReleaseNativeWindow()
{
    // OnDestroyed runs even when there is no handle. From the destructor the call reaches only the
    // base version.
    OnDestroyed();
    if (window_handle) {
        ::DestroyWindow(window_handle);
        window_handle = nullptr;
    }
    // The count is never zero while this object exists, so the class is unregistered only from the
    // destructor of the last object.
    if (active_window_count == 0) {
        ::UnregisterClassW(kWindowClassName, nullptr);
        WindowClassRegistry::Instance().SetRegistered(false);
    }
}

void Win32Window::SetQuitWhenDestroyed(bool quit_when_destroyed)
{
    this->quit_when_destroyed = quit_when_destroyed;
}

RECT Win32Window::ClientArea()
{
    RECT frame{};
    ::GetClientRect(window_handle, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept
{
    // Messages before WM_NCCREATE find no object in GWLP_USERDATA and go to DefWindowProcW.
    // WM_NCCREATE itself also goes there so that creation can continue.
    if (message == WM_NCCREATE) {
        auto *create_struct = reinterpret_cast<CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        EnableFullDpiSupportIfAvailable(window);
        auto *that = static_cast<Win32Window *>(create_struct->lpCreateParams);
        that->window_handle = window;
    } else if (auto *that =
                   reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        // From WM_NCCREATE on, every message for this handle goes to the virtual handler of the
        // bound object.
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared before releasing, so ReleaseNativeWindow does not call DestroyWindow again on a
        // window already being destroyed.
        window_handle = nullptr;
        ReleaseNativeWindow();
        if (quit_when_destroyed)
            ::PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // lparam holds the rectangle Windows suggests for the new DPI; applying it keeps the
        // window's logical size.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        // Keeps the embedded child filling the client area; without a child, resizing does nothing
        // more.
        const RECT rect = ClientArea();
        if (child_content != nullptr) {
            ::MoveWindow(child_content, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        // Hands the keyboard focus to the child each time the window is activated.
        if (child_content != nullptr)
            ::SetFocus(child_content);
        return 0;

    // Re-reads the theme setting, so the title bar follows a change of the user's light or dark
    // setting.
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }

    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroyed() {}

void Win32Window::EmbedChild(HWND content)
{
    // The handle is stored before the window is re-parented, so later WM_SIZE and WM_ACTIVATE
    // messages find the child.
    child_content = content;
    ::SetParent(content, window_handle);
    const RECT frame = ClientArea();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 TRUE);
    ::SetFocus(child_content);
}

void Win32Window::ApplySystemTheme(HWND window)
{
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue,
                                          RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
    // A missing value, or one of another type, leaves the system's default title bar.
    if (result == ERROR_SUCCESS) {
        // AppsUseLightTheme 0 means dark apps, so the dark title bar is turned on; any other value
        // turns it off.
        const BOOL enable_dark_mode = light_mode == 0;
        ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &enable_dark_mode,
                                sizeof(enable_dark_mode));
    }
}
