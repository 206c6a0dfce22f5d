#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

// The base of the host's top-level window: a window class registered once per process, a
// DPI-scaled native window bound to this object, one child window filling the client area, and
// a title bar that follows the user's light or dark application theme.
class Win32Window
{
public:
    struct Point
    {
        Point(std::int32_t x, std::int32_t y)
            : x(x)
            , y(y)
        {}
        std::int32_t x;
        std::int32_t y;
    };

    struct Size
    {
        Size(std::int32_t width, std::int32_t height)
            : width(width)
            , height(height)
        {}
        std::int32_t width;
        std::int32_t height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the native window, hidden, at origin with size, both in logical units of 96
    // dots per inch, scaled by the DPI of the monitor nearest to origin. True when the window
    // exists and OnCreated succeeded.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);

    // Shows the window; true when it was visible before.
    bool Show();

    // Destroys the native window; the window class goes with the last window object.
    void ReleaseNativeWindow();

    // Whether destroying the native window posts the quit message.
    void SetQuitWhenDestroyed(bool quit_when_destroyed);

    // The client rectangle in physical pixels.
    RECT ClientArea();

protected:
    // Handles the messages of the window; the base handles destruction, size, activation, DPI
    // and colour changes and passes the rest to DefWindowProcW.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    // Runs at the end of Create; false makes Create fail.
    virtual bool OnCreated();

    // Runs whenever the native window is released, possibly several times and before any
    // window exists.
    virtual void OnDestroyed();

    // Makes content the child window that fills the client area and has the focus.
    void EmbedChild(HWND content);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) noexcept;

    // Sets the title bar of window to dark or light after the user's setting.
    static void ApplySystemTheme(HWND window);

    bool quit_when_destroyed = false;
    HWND window_handle = nullptr;
    HWND child_content = nullptr;
};
